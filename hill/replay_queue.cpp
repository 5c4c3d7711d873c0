/*
 * Hands replay jobs from requesting threads to making threads. request joins or queues a job under
 * the mutex and sleeps on jobDone_; run takes jobs in order, stores each page and wakes the
 * sleepers. A job leaves jobs_ once it is done, but the shared pointer keeps its page for requests
 * still waiting.
 */
#include "replay_queue.h"

#include <algorithm>

ReplayQueue::ReplayQueue(ReplayLimits limits, Maker maker) : limits_(limits), maker_(std::move(maker)) {
  for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.threads); ++i) {
    threads_.emplace_back([this] { run(); });
  }
}

ReplayQueue::~ReplayQueue() {
  stop();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

void ReplayQueue::stop() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex, so that a thread between testing its condition and falling asleep
    // cannot miss the wake-up.
    stopping_ = true;
  }
  jobQueued_.notify_all();
  jobDone_.notify_all();
}

ReplayQueue::Reply ReplayQueue::request(const std::string& client, std::int64_t pair, std::int32_t round) {
  std::unique_lock lock(mutex_);
  Reply reply;
  if (stopping_) {
    return reply;
  }
  std::shared_ptr<Job> job;
  if (const auto found = jobs_.find({pair, round}); found != jobs_.end()) {
    job = found->second;
  } else {
    // Joining a job skips both limits and adds nothing to the client's count.
    if (const auto held = perClient_.find(client); held != perClient_.end() && held->second >= limits_.perClient) {
      reply.answer = Answer::ClientBusy;
      return reply;
    }
    if (jobs_.size() >= limits_.queued) {
      reply.answer = Answer::QueueFull;
      return reply;
    }
    job = std::make_shared<Job>();
    job->pair = pair;
    job->round = round;
    job->clients.push_back(client);
    ++perClient_[client];
    jobs_[{pair, round}] = job;
    waiting_.push_back(job);
    jobQueued_.notify_one();
  }
  if (!jobDone_.wait_for(lock, limits_.wait, [&] { return job->done || stopping_; })) {
    reply.answer = Answer::StillMaking;
    return reply;
  }
  // A page finished before the stop is still handed out; otherwise the reply keeps its default,
  // Stopped.
  if (!job->done) {
    return reply;
  }
  reply.answer = Answer::Made;
  reply.page = job->page;
  return reply;
}

void ReplayQueue::run() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      jobQueued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) {
        return;
      }
      job = waiting_.front();
      waiting_.pop_front();
    }
    Result<std::string> page = Failure{{"the replay could not be made"}};
    try {
      // Called without the mutex, so requests can queue or join meanwhile.
      page = maker_(job->pair, job->round, stopping_);
    } catch (const std::exception& error) {
      page = Failure{{std::string("the replay could not be made: ") + error.what()}};
    }
    {
      const std::lock_guard lock(mutex_);
      job->page = std::move(page);
      job->done = true;
      jobs_.erase({job->pair, job->round});
      for (const std::string& client : job->clients) {
        if (--perClient_[client] == 0) {
          perClient_.erase(client);
        }
      }
    }
    jobDone_.notify_all();
  }
}
