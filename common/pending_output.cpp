#include "pending_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// The temporary files that a signal removes. The handler reads only these
// lock-free flags and fixed buffers and calls only unlink, sigaction and
// raise, all safe in a signal handler.
constexpr int kSlots = 16;

struct TemporarySlot {
  std::atomic<bool> used{false};
  char path[PATH_MAX] = {};
};

TemporarySlot temporarySlots[kSlots];
std::atomic<bool> handlersInstalled{false};

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removeTemporariesAndRaise(int signal) {
  for (TemporarySlot& slot : temporarySlots) {
    if (slot.used.load()) {
      ::unlink(slot.path);
    }
  }
  // The handler was installed with SA_RESETHAND: the signal, raised again,
  // now ends the process as it would have, once the handler returns.
  ::raise(signal);
}

void installHandlers() {
  if (handlersInstalled.exchange(true)) {
    return;
  }
  for (int signal : kCleanedSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      continue;  // ignored, or handled by someone else: left alone
    }
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndRaise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

// Registers a temporary file for removal by a signal; -1 when the list is
// full or the path too long, in which case only a normal end removes it.
int registerTemporary(const std::string& path) {
  installHandlers();
  if (path.size() >= PATH_MAX) {
    return -1;
  }
  for (int i = 0; i < kSlots; ++i) {
    TemporarySlot& slot = temporarySlots[i];
    if (!slot.used.load()) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.used.store(true);
      return i;
    }
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot >= 0) {
    temporarySlots[slot].used.store(false);
  }
}

WriteFailure cannotWrite(const std::string& path, int error) {
  return WriteFailure{path, std::string("cannot write: ") + std::strerror(error)};
}

// Where a chain of symbolic links ends (the path itself when it is none).
std::filesystem::path linkTarget(std::filesystem::path path) {
  std::error_code code;
  for (int depth = 0; depth < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(path, code)); ++depth) {
    const std::filesystem::path next = std::filesystem::read_symlink(path, code);
    if (code) {
      break;
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

std::atomic<unsigned> temporaryCounter{0};

}  // namespace

std::optional<PendingOutput> PendingOutput::create(const std::string& path, std::optional<WriteFailure>& failure) {
  if (path.empty()) {
    failure = WriteFailure{path, "cannot write: an output file name is empty"};
    return std::nullopt;
  }
  if (path == kStandardOutput) {
    // A stream of its own on the same descriptor, so that finishing it
    // leaves the tool's standard output open; what the tool printed
    // before comes first.
    std::fflush(stdout);
    const int descriptor = ::dup(STDOUT_FILENO);
    std::FILE* stream = descriptor < 0 ? nullptr : ::fdopen(descriptor, "wb");
    if (stream == nullptr) {
      failure = cannotWrite(path, errno);
      if (descriptor >= 0) ::close(descriptor);
      return std::nullopt;
    }
    return PendingOutput(path, path, "", stream);
  }
  const std::filesystem::path target = linkTarget(path);
  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    failure = cannotWrite(path, EISDIR);
    return std::nullopt;
  }
  const bool special = path.starts_with("/dev/") || path.starts_with("/proc/");
  if (special || (exists && !S_ISREG(status.st_mode))) {
    std::FILE* stream = std::fopen(path.c_str(), "ab");
    if (stream == nullptr) {
      failure = cannotWrite(path, errno);
      return std::nullopt;
    }
    return PendingOutput(path, path, "", stream);
  }
  // A short name of its own: the target's name plus a suffix could exceed
  // the longest file name that the file system takes.
  const std::filesystem::path directory = target.parent_path();
  for (int attempt = 0;; ++attempt) {
    const std::string name =
        ".zun-" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++) + ".tmp";
    const std::string temporary = (directory / name).string();
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST && attempt < 100) {
        continue;
      }
      failure = cannotWrite(path, errno);
      return std::nullopt;
    }
    PendingOutput output(path, target.string(), temporary, nullptr);
    output.slot_ = registerTemporary(temporary);
    output.stream_ = ::fdopen(descriptor, "wb");
    if (output.stream_ == nullptr) {
      failure = cannotWrite(path, errno);
      ::close(descriptor);
      return std::nullopt;  // the destructor removes the file
    }
    return output;
  }
}

PendingOutput::PendingOutput(std::string shownPath, std::string target, std::string temporary, std::FILE* stream)
    : shownPath_(std::move(shownPath)), target_(std::move(target)), temporary_(std::move(temporary)), stream_(stream) {}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : shownPath_(std::move(other.shownPath_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      slot_(std::exchange(other.slot_, -1)),
      stream_(std::exchange(other.stream_, nullptr)),
      error_(other.error_) {}

PendingOutput::~PendingOutput() { discard(); }

void PendingOutput::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  forgetTemporary(std::exchange(slot_, -1));
}

void PendingOutput::write(std::string_view text) {
  if (error_ == 0 && stream_ != nullptr && std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
    error_ = errno != 0 ? errno : EIO;
  }
}

std::optional<WriteFailure> PendingOutput::finish() {
  if (stream_ == nullptr) {
    return std::nullopt;
  }
  int error = error_;
  if (error == 0 && (std::fflush(stream_) != 0 || std::ferror(stream_) != 0)) {
    error = errno != 0 ? errno : EIO;
  }
  // Synced before the rename, so that a crash leaves the old file or the
  // whole new one. Some file systems cannot sync (EINVAL): that is no fault.
  if (error == 0 && !temporary_.empty() && ::fsync(::fileno(stream_)) != 0 && errno != EINVAL) {
    error = errno;
  }
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (error == 0 && closed != 0) {
    error = errno;
  }
  if (error != 0) {
    discard();
    return cannotWrite(shownPath_, error);
  }
  return std::nullopt;
}

std::optional<WriteFailure> publishOutputs(std::span<PendingOutput* const> outputs) {
  const PendingOutput* first = nullptr;
  for (const PendingOutput* output : outputs) {
    if (!output->temporary_.empty()) {
      first = output;
      break;
    }
  }
  if (first == nullptr) {
    return std::nullopt;  // everything was written directly
  }
  // Runs that write the same files take turns at their directory's lock, so
  // that the files in place always come from one run.
  const std::filesystem::path directory = std::filesystem::path(first->target_).parent_path();
  const int lock = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0) {
    return cannotWrite(first->shownPath_, errno);
  }
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::optional<WriteFailure> failure;
  // A rename can hardly fail beside its temporary file but for a directory
  // that appeared in the way; checked for all before the first rename, so
  // that one file is not replaced without the others.
  for (const PendingOutput* output : outputs) {
    struct stat status {};
    if (!output->temporary_.empty() && ::stat(output->target_.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      failure = cannotWrite(output->shownPath_, EISDIR);
      break;
    }
  }
  for (PendingOutput* output : outputs) {
    if (failure || output->temporary_.empty()) {
      continue;
    }
    if (::rename(output->temporary_.c_str(), output->target_.c_str()) != 0) {
      failure = cannotWrite(output->shownPath_, errno);
      continue;
    }
    output->temporary_.clear();
    forgetTemporary(std::exchange(output->slot_, -1));
  }
  ::close(lock);  // releases the lock
  return failure;
}

Result<std::vector<std::optional<PendingOutput>>> openNamedOutputs(std::string_view tool,
                                                                   const std::vector<NamedOutput>& outputs,
                                                                   const std::vector<std::string>& inputs) {
  const auto refusal = [&](const NamedOutput& output, const std::string& message) {
    return Failure{{errorLine(tool, output.option + ": " + output.path + message)}};
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (!outputs[i].path.empty() && outputs[i].path == outputs[j].path) {
        return refusal(outputs[j], " is also given to " + outputs[i].option);
      }
    }
  }
  std::vector<std::optional<PendingOutput>> opened;
  for (const NamedOutput& output : outputs) {
    if (output.path.empty()) {
      opened.emplace_back();
      continue;
    }
    for (const std::string& input : inputs) {
      std::error_code code;
      if (std::filesystem::equivalent(input, output.path, code) && !code && input != output.mayBe) {
        return refusal(output, " is also an input; name another file");
      }
    }
    std::optional<WriteFailure> failure;
    opened.push_back(PendingOutput::create(output.path, failure));
    if (!opened.back()) {
      return Failure{{failure->line()}};
    }
  }
  return opened;
}

std::optional<WriteFailure> finishOutputs(std::initializer_list<std::optional<PendingOutput>*> outputs) {
  std::vector<PendingOutput*> finished;
  for (std::optional<PendingOutput>* output : outputs) {
    if (*output) {
      if (auto failure = (*output)->finish()) {
        return failure;
      }
      finished.push_back(&**output);
    }
  }
  return publishOutputs(finished);
}

std::optional<WriteFailure> writeOutputFiles(const std::vector<OutputFile>& files) {
  std::vector<PendingOutput> outputs;
  outputs.reserve(files.size());
  std::optional<WriteFailure> failure;
  for (const OutputFile& file : files) {
    std::optional<PendingOutput> output = PendingOutput::create(file.path, failure);
    if (!output) {
      return failure;
    }
    outputs.push_back(std::move(*output));
  }
  std::vector<PendingOutput*> pending;
  for (std::size_t i = 0; i < files.size(); ++i) {
    outputs[i].write(files[i].contents);
    if (auto finished = outputs[i].finish()) {
      return finished;
    }
    pending.push_back(&outputs[i]);
  }
  return publishOutputs(pending);
}
