/*
 * Keeps one hill in an SQLite database: its settings, authors, submissions, warriors, pair
 * results, standings, history and cached replay pages. A store is obtained through create() or
 * open(), which both end in connect(), where the connection is configured, an older format
 * upgraded and the hill's row read into the store's configuration. A submission enters by
 * enqueue(), is handed out by nextWaiting() and ends in commitEvaluation() or reject(). Changes of
 * several steps run in one transaction, so an early return or an exception before the commit rolls
 * all of them back. The read methods build their rows from shared column lists, whose order the
 * row functions rely on.
 */
#include "hill_store.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <SQLiteCpp/Backup.h>
#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "hill_settings.h"
#include "hill_token.h"

namespace {

// The layout of the tables; a database of a later format is refused.
constexpr int kFormat = 3;
// The first format, which is upgraded when opened.
constexpr int kFirstFormat = 1;

// The tables of a new hill, created in a fresh file, hence no IF NOT EXISTS. In pairs, first is
// the warrior that was new when the pair was played and second the resident it met. The table
// standings holds just the current ranking and is rewritten whole, while scores gains rows with
// each evaluation. In history a null submission marks an event that no submission caused. A table
// or column added here also needs a step in upgrade(), or hills that exist already will lack it.
constexpr const char* kSchema = R"(
CREATE TABLE hill (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  format INTEGER NOT NULL,
  title TEXT NOT NULL,
  settings TEXT NOT NULL,
  hill_arithmetic INTEGER NOT NULL,
  size INTEGER NOT NULL,
  rounds INTEGER NOT NULL,
  seed TEXT NOT NULL,
  max_source INTEGER NOT NULL,
  per_minute INTEGER NOT NULL,
  queue_length INTEGER NOT NULL,
  evaluated INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
CREATE TABLE authors (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  token_sha256 BLOB NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE submissions (
  id INTEGER PRIMARY KEY,
  author INTEGER NOT NULL REFERENCES authors,
  name TEXT NOT NULL,
  source TEXT NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('waiting', 'evaluated', 'rejected')),
  submitted TEXT NOT NULL,
  finished TEXT,
  message TEXT NOT NULL DEFAULT '',
  warnings TEXT NOT NULL DEFAULT ''
);
CREATE INDEX submissions_waiting ON submissions (state, id);
CREATE TABLE warriors (
  id INTEGER PRIMARY KEY,
  submission INTEGER NOT NULL UNIQUE REFERENCES submissions,
  author INTEGER NOT NULL REFERENCES authors,
  name TEXT NOT NULL,
  source TEXT NOT NULL,
  hash TEXT NOT NULL,
  entered TEXT NOT NULL,
  entered_after INTEGER NOT NULL,
  left TEXT,
  resident INTEGER NOT NULL
);
CREATE INDEX warriors_resident ON warriors (resident);
CREATE TABLE pairs (
  id INTEGER PRIMARY KEY,
  first INTEGER NOT NULL REFERENCES warriors,
  second INTEGER NOT NULL REFERENCES warriors,
  s INTEGER NOT NULL,
  first_wins INTEGER NOT NULL,
  second_wins INTEGER NOT NULL,
  ties INTEGER NOT NULL,
  outcomes TEXT NOT NULL,
  UNIQUE (first, second)
);
CREATE INDEX pairs_second ON pairs (second);
CREATE TABLE standings (
  rank INTEGER PRIMARY KEY,
  warrior INTEGER NOT NULL UNIQUE REFERENCES warriors,
  score INTEGER NOT NULL,
  wins INTEGER NOT NULL,
  losses INTEGER NOT NULL,
  ties INTEGER NOT NULL
);
CREATE TABLE history (
  id INTEGER PRIMARY KEY,
  warrior INTEGER NOT NULL REFERENCES warriors,
  submission INTEGER REFERENCES submissions,
  at TEXT NOT NULL,
  event TEXT NOT NULL CHECK (event IN ('entered', 'rank', 'pushed off', 'replaced', 'removed')),
  old_rank INTEGER,
  new_rank INTEGER
);
CREATE INDEX history_warrior ON history (warrior);
CREATE TABLE scores (
  warrior INTEGER NOT NULL REFERENCES warriors,
  submission INTEGER NOT NULL REFERENCES submissions,
  at TEXT NOT NULL,
  rank INTEGER NOT NULL,
  score INTEGER NOT NULL
);
CREATE INDEX scores_warrior ON scores (warrior);
CREATE TABLE checkpoints (
  pair INTEGER NOT NULL REFERENCES pairs,
  round INTEGER NOT NULL,
  state BLOB NOT NULL,
  PRIMARY KEY (pair, round)
);
CREATE TABLE battle_scores (
  submission INTEGER NOT NULL REFERENCES submissions,
  warrior INTEGER NOT NULL REFERENCES warriors,
  points INTEGER NOT NULL,
  alone INTEGER NOT NULL,
  shared INTEGER NOT NULL,
  losses INTEGER NOT NULL,
  PRIMARY KEY (submission, warrior)
);
CREATE TABLE replays (
  pair INTEGER NOT NULL REFERENCES pairs,
  round INTEGER NOT NULL,
  page BLOB NOT NULL,
  PRIMARY KEY (pair, round)
);
)";

// Runs on each new connection, since apart from the journal mode, which the file remembers, these
// settings last only as long as the connection.
void configure(SQLite::Database& db) {
  // Set first, so that the statements below already wait up to 30 seconds for another connection's
  // lock instead of failing at once.
  db.setBusyTimeout(30000);
  // Readers never wait for the worker's transaction, and a commit is on
  // disk before the submission counts as evaluated.
  db.exec("PRAGMA journal_mode = WAL");
  // In WAL mode a lower level could lose the last commits in a power failure; FULL syncs the log
  // at each commit.
  db.exec("PRAGMA synchronous = FULL");
  // SQLite leaves foreign keys unchecked unless a connection asks for them; without this line the
  // REFERENCES clauses of the schema would have no effect.
  db.exec("PRAGMA foreign_keys = ON");
  // The log is cut back after each checkpoint, so that the replay pages
  // written through it do not leave it large.
  db.exec("PRAGMA journal_size_limit = 4194304");
}

// Brings a hill made by an earlier version up to this one, in place and in
// one transaction: what was added since is added, with the values that the
// earlier version had in effect.
void upgrade(SQLite::Database& db, int format) {
  // connect() calls this for a hill of the current format too, so the steps outside the format
  // checks must be harmless when repeated: they look for the column first or say IF NOT EXISTS. If
  // a step throws, the transaction rolls back and the file keeps its old format number.
  SQLite::Transaction transaction(db);
  // SQLite has no ADD COLUMN IF NOT EXISTS, so the format number decides here: a hill of format 2
  // has the column already, and adding it twice would fail.
  if (format == kFirstFormat) {
    // Hills made before the choice of arithmetic was kept read sums as C does.
    db.exec("ALTER TABLE hill ADD COLUMN hill_arithmetic INTEGER NOT NULL DEFAULT 0");
  }
  // Hills made before the assembler's warnings were kept.
  const bool hasWarnings =
      db.execAndGet("SELECT count(*) FROM pragma_table_info('submissions') WHERE name = 'warnings'").getInt() != 0;
  // The format number does not tell whether this column is there, so the table itself was asked.
  // An existing submission gets the empty text, which lines() reads as no warnings.
  if (!hasWarnings) {
    db.exec("ALTER TABLE submissions ADD COLUMN warnings TEXT NOT NULL DEFAULT ''");
  }
  // And before scores were kept after each evaluation.
  db.exec("CREATE TABLE IF NOT EXISTS scores (warrior INTEGER NOT NULL REFERENCES warriors, "
          "submission INTEGER NOT NULL REFERENCES submissions, at TEXT NOT NULL, rank INTEGER NOT NULL, "
          "score INTEGER NOT NULL)");
  // The index comes after its table, which the statement above has made if it was missing.
  db.exec("CREATE INDEX IF NOT EXISTS scores_warrior ON scores (warrior)");
  // And before checkpoints were kept: their pairs replay from round 0.
  db.exec("CREATE TABLE IF NOT EXISTS checkpoints (pair INTEGER NOT NULL REFERENCES pairs, "
          "round INTEGER NOT NULL, state BLOB NOT NULL, PRIMARY KEY (pair, round))");
  // And before hills of battles of many warriors kept each battle's result.
  db.exec("CREATE TABLE IF NOT EXISTS battle_scores (submission INTEGER NOT NULL REFERENCES submissions, "
          "warrior INTEGER NOT NULL REFERENCES warriors, points INTEGER NOT NULL, alone INTEGER NOT NULL, "
          "shared INTEGER NOT NULL, losses INTEGER NOT NULL, PRIMARY KEY (submission, warrior))");
  // And before an operator could remove a warrior: the history's events
  // gain the removal, which no submission made.
  if (format < kFormat) {
    // And before the row 88 was the public '88 hill: a hill of that row
    // played Zunak's values, the row that is now named zunak.
    db.exec("UPDATE hill SET settings = 'zunak' WHERE settings = '88'");
    // SQLite cannot change the CHECK of an existing table, so history is rebuilt: a table with the
    // longer list of events is made, filled, and put in the place of the old one.
    db.exec("CREATE TABLE history_upgraded (id INTEGER PRIMARY KEY, warrior INTEGER NOT NULL REFERENCES warriors, "
            "submission INTEGER REFERENCES submissions, at TEXT NOT NULL, event TEXT NOT NULL CHECK (event IN "
            "('entered', 'rank', 'pushed off', 'replaced', 'removed')), old_rank INTEGER, new_rank INTEGER)");
    // The ids are copied as they are, because the history queries sort by id to get the order of
    // events.
    db.exec("INSERT INTO history_upgraded SELECT id, warrior, submission, at, event, old_rank, new_rank FROM history");
    // No table of the schema refers to history, so dropping it breaks no reference although
    // foreign keys are being checked. Its index goes with it, which is why the index is made again
    // after the renaming.
    db.exec("DROP TABLE history");
    db.exec("ALTER TABLE history_upgraded RENAME TO history");
    db.exec("CREATE INDEX history_warrior ON history (warrior)");
    // Written in the same transaction as the changes, so the number cannot say 3 while the tables
    // are still of an older format.
    db.exec("UPDATE hill SET format = " + std::to_string(kFormat) + " WHERE id = 1");
  }
  // Up to here other connections see the old layout; from here on they see the new one with its
  // new format number.
  transaction.commit();
}

// Keeps a null apart from a real 0, which getInt64() alone would not do, as SQLite converts null
// to 0.
std::optional<std::int64_t> optionalInt(const SQLite::Column& column) {
  if (column.isNull()) {
    return std::nullopt;
  }
  return column.getInt64();
}

// Null becomes the empty string, so a row that shows an empty finished or left time stands for
// something that has not happened yet.
std::string text(const SQLite::Column& column) { return column.isNull() ? std::string() : column.getString(); }

// Lines kept as one text, each ended by a newline.
std::vector<std::string> lines(const std::string& text) {
  // The reverse of the joining in enqueue(): "a\nb\n" gives "a" and "b", with no empty line after
  // the last newline. An empty line in the middle is kept, and an empty text gives no lines.
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    // When no newline is left, end is npos and the length is huge; substr cuts it at the end of
    // the text, so a last line without its newline is still taken.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The callers append their own WHERE and ORDER BY. The LEFT JOIN keeps submissions that have no
// warrior, such as waiting and rejected ones, and since warriors.submission is unique it cannot
// double a row.
constexpr const char* kSubmissionColumns =
    "SELECT s.id, a.name, s.name, s.source, s.state, s.submitted, s.finished, s.message, w.id, s.warnings "
    "FROM submissions s JOIN authors a ON a.id = s.author LEFT JOIN warriors w ON w.submission = s.id ";

// Reads the columns by position, so the order must match kSubmissionColumns and also the separate
// list in waiting(). The query must stand on a row, that is, executeStep() has just returned true.
SubmissionRow submissionRow(SQLite::Statement& query) {
  SubmissionRow row;
  row.id = query.getColumn(0).getInt64();
  row.author = text(query.getColumn(1));
  row.name = text(query.getColumn(2));
  row.source = text(query.getColumn(3));
  row.state = text(query.getColumn(4));
  row.submitted = text(query.getColumn(5));
  row.finished = text(query.getColumn(6));
  row.message = text(query.getColumn(7));
  // Null until an evaluation has made a warrior of this submission.
  row.warrior = optionalInt(query.getColumn(8));
  row.warnings = lines(text(query.getColumn(9)));
  return row;
}

// The age is counted in evaluations: the hill's counter now, less the counter kept when the
// warrior entered. The subquery gives one value because the CHECK on hill.id permits a single row.
constexpr const char* kWarriorColumns =
    "SELECT w.id, w.submission, w.author, a.name, w.name, w.source, w.hash, w.entered, w.left, w.resident, "
    "(SELECT evaluated FROM hill) - w.entered_after "
    "FROM warriors w JOIN authors a ON a.id = w.author ";

// Reads by position in the order of kWarriorColumns; a column put in the middle there shifts the
// numbers here.
WarriorRow warriorRow(SQLite::Statement& query) {
  WarriorRow row;
  row.id = query.getColumn(0).getInt64();
  row.submission = query.getColumn(1).getInt64();
  row.authorId = query.getColumn(2).getInt64();
  row.author = text(query.getColumn(3));
  row.name = text(query.getColumn(4));
  row.source = text(query.getColumn(5));
  row.hash = text(query.getColumn(6));
  row.entered = text(query.getColumn(7));
  row.left = text(query.getColumn(8));
  row.resident = query.getColumn(9).getInt() != 0;
  // Not negative after a commit: entered_after is the counter plus one, and the same transaction
  // raises the counter by one. It goes on growing after the warrior has left, as it is taken from
  // the hill's present counter.
  row.age = static_cast<std::uint64_t>(query.getColumn(10).getInt64());
  return row;
}

// The table warriors is joined twice, as f and g, to give both names of a pair in one query.
constexpr const char* kPairColumns =
    "SELECT p.id, p.first, p.second, f.name, g.name, p.s, p.first_wins, p.second_wins, p.ties, p.outcomes "
    "FROM pairs p JOIN warriors f ON f.id = p.first JOIN warriors g ON g.id = p.second ";

// Reads by position in the order of kPairColumns. The wins are seen from first and second as
// stored, so a page about the second warrior has to swap them.
PairRow pairRow(SQLite::Statement& query) {
  PairRow row;
  row.id = query.getColumn(0).getInt64();
  row.first = query.getColumn(1).getInt64();
  row.second = query.getColumn(2).getInt64();
  row.firstName = text(query.getColumn(3));
  row.secondName = text(query.getColumn(4));
  row.s = query.getColumn(5).getInt();
  row.firstWins = static_cast<std::uint64_t>(query.getColumn(6).getInt64());
  row.secondWins = static_cast<std::uint64_t>(query.getColumn(7).getInt64());
  row.ties = static_cast<std::uint64_t>(query.getColumn(8).getInt64());
  row.outcomes = text(query.getColumn(9));
  return row;
}

// An inner join is enough, as each history row must name a warrior. The submission is not joined,
// because it may be null.
constexpr const char* kHistoryColumns =
    "SELECT h.warrior, w.name, h.submission, h.at, h.event, h.old_rank, h.new_rank "
    "FROM history h JOIN warriors w ON w.id = h.warrior ";

HistoryRow historyRow(SQLite::Statement& query) {
  HistoryRow row;
  row.warrior = query.getColumn(0).getInt64();
  row.name = text(query.getColumn(1));
  // The counterpart of addHistory(): a null submission is read back as 0, an id that SQLite does
  // not assign by itself in a table that starts empty.
  row.submission = optionalInt(query.getColumn(2)).value_or(0);
  row.at = text(query.getColumn(3));
  row.event = text(query.getColumn(4));
  row.oldRank = optionalInt(query.getColumn(5));
  row.newRank = optionalInt(query.getColumn(6));
  return row;
}

// Adds one event to the caller's transaction. An absent rank means that the warrior had no place
// on that side of the event, for example no old rank when it enters.
void addHistory(SQLite::Database& db, std::int64_t warrior, std::int64_t submission, const std::string& at,
                const char* event, std::optional<std::int64_t> oldRank, std::optional<std::int64_t> newRank) {
  SQLite::Statement insert(db,
                           "INSERT INTO history (warrior, submission, at, event, old_rank, new_rank) "
                           "VALUES (?, ?, ?, ?, ?, ?)");
  insert.bind(1, warrior);
  // A parameter that is never bound is null in SQLite, so a submission of 0, as passed by
  // removeResident(), is stored as null. Binding the 0 itself would break the foreign key.
  if (submission != 0) {
    insert.bind(2, submission);
  }
  insert.bind(3, at);
  insert.bind(4, event);
  if (oldRank) {
    insert.bind(5, *oldRank);
  }
  if (newRank) {
    insert.bind(6, *newRank);
  }
  insert.exec();
}

// One row of the standings table.
void addStanding(SQLite::Database& db, const StandingRow& row) {
  SQLite::Statement insert(db,
                           "INSERT INTO standings (rank, warrior, score, wins, losses, ties) VALUES (?, ?, ?, ?, ?, ?)");
  // The rank is the table's primary key and the warrior is unique, so a ranking that gave one rank
  // twice or listed a warrior twice would throw here and undo the caller's transaction. The old
  // standings must be deleted before the first row is added.
  insert.bind(1, static_cast<std::int64_t>(row.rank));
  insert.bind(2, row.warrior);
  insert.bind(3, static_cast<std::int64_t>(row.score));
  insert.bind(4, static_cast<std::int64_t>(row.wins));
  insert.bind(5, static_cast<std::int64_t>(row.losses));
  insert.bind(6, static_cast<std::int64_t>(row.ties));
  insert.exec();
}

// Removes a database file beside the one being made, with the journal
// files SQLite may have left next to it; what is not there is passed over.
void removeDatabaseFiles(const std::string& path) {
  // The error code is taken only to stop remove() from throwing; its value is not looked at. This
  // also runs inside catch blocks, where a second exception would hide the first failure.
  std::error_code code;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::filesystem::remove(path + suffix, code);
  }
}

}  // namespace

// The time in UTC to the second, for example 1970-01-01T00:00:00Z for time 0. With its fixed
// width, texts of this form sort in the order of time. The text has 20 characters, so it fits the
// buffer, and gmtime_r fills a local struct, so threads do not share a result.
std::string timeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return buffer;
}

// Takes over an open connection that connect() has already configured and upgraded. The
// configuration is a copy of the hill's row as it was read then, not a view of it.
HillStore::HillStore(std::unique_ptr<SQLite::Database> db, HillConfig config)
    : db_(std::move(db)), config_(std::move(config)) {}

// Makes the file in three stages: a database under a temporary name, a rename to the wanted name,
// and connect() as for any existing hill, which also turns on WAL. An existing path is refused and
// never overwritten.
Result<std::unique_ptr<HillStore>> HillStore::create(const std::string& path, const HillConfig& config) {
  std::error_code code;
  // symlink_status looks at a link itself, so even a link that points nowhere counts as existing.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, code))) {
    return Failure{{path + ": error: already exists; a new hill needs a new file"}};
  }
  // Built whole beside its place and then renamed into it, so that a
  // failure (a full disk) leaves nothing behind.
  const std::string building = path + ".building-" + std::to_string(::getpid());
  // The process id in the name keeps two processes apart; files under the same name can be left
  // from a process that ended early and had the same id.
  removeDatabaseFiles(building);
  try {
    SQLite::Database db(building, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA synchronous = FULL");
    // Schema and settings are committed together. The database is closed at the end of the try
    // block, before the rename, so the renamed file is complete in itself.
    SQLite::Transaction transaction(db);
    db.exec(kSchema);
    SQLite::Statement insert(db,
                             "INSERT INTO hill (id, format, title, settings, size, rounds, seed, max_source, "
                             "per_minute, queue_length, created, hill_arithmetic) "
                             "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The id is the literal 1 in the statement, so the first parameter is the format. The
    // arithmetic comes last, as in the column list above, and evaluated keeps its default of 0.
    insert.bind(1, kFormat);
    insert.bind(2, config.title);
    insert.bind(3, config.hill);
    insert.bind(4, static_cast<std::int64_t>(config.size));
    insert.bind(5, config.rounds);
    // Kept as text, because an SQLite integer is signed with 64 bits and ends at
    // 9223372036854775807, while the seed may go up to 18446744073709551615.
    insert.bind(6, std::to_string(config.seed));
    insert.bind(7, static_cast<std::int64_t>(config.limits.maxSourceBytes));
    insert.bind(8, static_cast<std::int64_t>(config.limits.perMinute));
    insert.bind(9, static_cast<std::int64_t>(config.limits.queueLength));
    insert.bind(10, timeNow());
    insert.bind(11, config.hillArithmetic ? 1 : 0);
    insert.exec();
    transaction.commit();
  } catch (const std::exception& error) {
    removeDatabaseFiles(building);
    return Failure{{path + ": error: cannot create the hill database: " + error.what()}};
  }
  // Never over a file that appeared meanwhile.
  if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    // Saved at once, as removing the files makes system calls that may change errno.
    const int error = errno;
    removeDatabaseFiles(building);
    // Another process made the file after the check at the top; it gets the same message as that
    // check.
    if (error == EEXIST) {
      return Failure{{path + ": error: already exists; a new hill needs a new file"}};
    }
    return Failure{{path + ": error: cannot create the hill database: " + std::strerror(error)}};
  }
  return connect(path);
}

// Only sorts out the paths that cannot be a hill, to give each a message of its own; whether the
// file really is one is decided in connect(). Here a link is followed, unlike in create().
Result<std::unique_ptr<HillStore>> HillStore::open(const std::string& path) {
  std::error_code code;
  const auto status = std::filesystem::status(path, code);
  if (!std::filesystem::exists(status)) {
    return Failure{{path + ": error: no such hill database (make one with Zunhill init)"}};
  }
  if (!std::filesystem::is_regular_file(status)) {
    return Failure{{path + ": error: is not a hill database file"}};
  }
  return connect(path);
}

// The order matters: the table is looked for before any setting is written, the format is checked
// before the upgrade, and the settings are read after it, when their columns are sure to exist.
// Each failure comes back as a message that starts with the path.
Result<std::unique_ptr<HillStore>> HillStore::connect(const std::string& path) {
  try {
    // Opened without OPEN_CREATE, so a file that vanished after the check in open() gives an error
    // and not a new empty database.
    auto db = std::make_unique<SQLite::Database>(
        path, SQLite::OPEN_READWRITE);
    // A file that is not a hill's database is left as it was.
    if (!db->tableExists("hill")) {
      return Failure{{path + ": error: is not a hill database (it has no hill table)"}};
    }
    // Not earlier, because switching to WAL writes to the file.
    configure(*db);
    // The format first: another format may lack the columns read below.
    SQLite::Statement format(*db, "SELECT format FROM hill WHERE id = 1");
    if (!format.executeStep()) {
      return Failure{{path + ": error: is not a hill database (its hill table is empty)"}};
    }
    const int found = format.getColumn(0).getInt();
    // Ends the read, so that no open query on this connection stands in the way when upgrade()
    // alters and drops tables.
    format.reset();
    if (found < kFirstFormat || found > kFormat) {
      return Failure{{path + ": error: is a hill database of another format (" + std::to_string(found) + ")"}};
    }
    // A format of 1 or 2 leaves here as 3; a hill of format 3 passes through with its tables
    // checked for what may be lacking.
    upgrade(*db, found);
    SQLite::Statement query(*db,
                            "SELECT format, title, settings, size, rounds, seed, max_source, per_minute, "
                            "queue_length, hill_arithmetic FROM hill WHERE id = 1");
    if (!query.executeStep()) {
      return Failure{{path + ": error: is not a hill database (its hill table is empty)"}};
    }
    HillConfig config;
    config.title = query.getColumn(1).getString();
    config.hill = query.getColumn(2).getString();
    config.size = static_cast<std::uint32_t>(query.getColumn(3).getInt64());
    config.rounds = query.getColumn(4).getInt();
    const std::string seed = query.getColumn(5).getString();
    const auto [end, error] = std::from_chars(seed.data(), seed.data() + seed.size(), config.seed);
    // The whole text has to be a number that fits: "12x" stops before the end, "-1" has no digit
    // at its start, and 18446744073709551616 is out of range. A seed read wrongly would go
    // unnoticed otherwise.
    if (seed.empty() || error != std::errc() || end != seed.data() + seed.size()) {
      return Failure{{path + ": error: the hill's seed '" + seed +
                      "' is not a number from 0 to 18446744073709551615 (the database was changed by hand?)"}};
    }
    config.limits.maxSourceBytes = static_cast<std::size_t>(query.getColumn(6).getInt64());
    config.limits.perMinute = static_cast<std::uint32_t>(query.getColumn(7).getInt64());
    config.limits.queueLength = static_cast<std::uint32_t>(query.getColumn(8).getInt64());
    config.hillArithmetic = query.getColumn(9).getInt() != 0;
    return std::unique_ptr<HillStore>(new HillStore(std::move(db), std::move(config)));
  } catch (const SQLite::Exception& error) {
    // Damage is told apart from other errors because it has advice of its own, given as a second
    // line of the failure.
    if (error.getErrorCode() == SQLITE_CORRUPT) {
      return Failure{{path + ": error: the database is damaged: " + error.what(), kRestoreAdvice}};
    }
    return Failure{{path + ": error: cannot open the hill database: " + error.what()}};
  } catch (const std::exception& error) {
    return Failure{{path + ": error: cannot open the hill database: " + error.what()}};
  }
}

// Puts a submission at the end of the queue and makes its author when the name is new. The
// refusals return before the commit, so they leave the database as it was.
Queued HillStore::enqueue(const QueueRequest& request) {
  // IMMEDIATE takes the write lock before the count. Otherwise two requests could both see the
  // last free place and both take it.
  SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
  Queued queued;
  SQLite::Statement count(*db_, "SELECT count(*) FROM submissions WHERE state = 'waiting'");
  count.executeStep();
  const std::int64_t waitingNow = count.getColumn(0).getInt64();
  // With a queue length of 50, 49 waiting submissions let this one in at position 50, and 50
  // waiting ones refuse it. A length of 0 refuses all.
  if (waitingNow >= static_cast<std::int64_t>(request.queueLength)) {
    queued.fault = Queued::Fault::QueueFull;
    return queued;
  }
  std::int64_t author = 0;
  SQLite::Statement find(*db_, "SELECT id, token_sha256 FROM authors WHERE name = ?");
  find.bind(1, request.author);
  if (find.executeStep()) {
    const SQLite::Column stored = find.getColumn(1);
    const std::string digest(static_cast<const char*>(stored.getBlob()), static_cast<std::size_t>(stored.getBytes()));
    // The operator needs no token. For anyone else a known name asks for a token whose digest
    // equals the stored one, and a missing token counts as a wrong one.
    if (!request.byOperator && (!request.token || !sameDigest(digest, tokenDigest(*request.token)))) {
      queued.fault = Queued::Fault::WrongToken;
      return queued;
    }
    author = find.getColumn(0).getInt64();
  } else {
    // The first submission under a name claims it: a token is made here, whatever token the
    // request carried. An exception later in this method rolls the author back too, so the name is
    // not left claimed by a token that nobody received.
    const std::optional<std::string> token = makeToken();
    if (!token) {
      throw std::runtime_error("no random bytes for a token");
    }
    const std::string digest = tokenDigest(*token);
    SQLite::Statement insert(*db_, "INSERT INTO authors (name, token_sha256, created) VALUES (?, ?, ?)");
    insert.bind(1, request.author);
    insert.bind(2, digest.data(), static_cast<int>(digest.size()));
    insert.bind(3, timeNow());
    insert.exec();
    author = db_->getLastInsertRowid();
    // The one time this token is handed out; the database has just its digest, so a lost token can
    // only be replaced, by replaceToken().
    queued.newToken = token;
  }
  SQLite::Statement insert(*db_,
                           "INSERT INTO submissions (author, name, source, state, submitted, warnings) "
                           "VALUES (?, ?, ?, 'waiting', ?, ?)");
  insert.bind(1, author);
  insert.bind(2, request.name);
  insert.bind(3, request.source);
  insert.bind(4, timeNow());
  // Each warning ends in a newline, the form that lines() splits again. A newline inside a warning
  // would come back as two warnings.
  std::string warnings;
  for (const std::string& line : request.warnings) {
    warnings += line + "\n";
  }
  insert.bind(5, warnings);
  insert.exec();
  queued.submission = db_->getLastInsertRowid();
  // The count was taken before the insert under the same lock, so the new submission comes right
  // after those counted.
  queued.position = waitingNow + 1;
  transaction.commit();
  return queued;
}

// The lowest id is the oldest. The submission is not marked as taken: it stays waiting until
// commitEvaluation() or reject() ends it, so calling this again before then returns the same one.
std::optional<SubmissionRow> HillStore::nextWaiting() {
  SQLite::Statement query(*db_, std::string(kSubmissionColumns) + "WHERE s.state = 'waiting' ORDER BY s.id LIMIT 1");
  if (!query.executeStep()) {
    return std::nullopt;
  }
  return submissionRow(query);
}

std::optional<SubmissionRow> HillStore::submission(std::int64_t id) {
  SQLite::Statement query(*db_, std::string(kSubmissionColumns) + "WHERE s.id = ?");
  query.bind(1, id);
  if (!query.executeStep()) {
    return std::nullopt;
  }
  return submissionRow(query);
}

// Puts '' and NULL in the places of the source, the warrior and the warnings, so that the columns
// still fit submissionRow(). An empty source here therefore says nothing about the stored one.
std::vector<SubmissionRow> HillStore::waiting() {
  // Without the sources, which the pages that list the queue do not show.
  SQLite::Statement query(*db_,
                          "SELECT s.id, a.name, s.name, '', s.state, s.submitted, s.finished, s.message, NULL, '' "
                          "FROM submissions s JOIN authors a ON a.id = s.author WHERE s.state = 'waiting' ORDER BY s.id");
  std::vector<SubmissionRow> rows;
  while (query.executeStep()) {
    rows.push_back(submissionRow(query));
  }
  return rows;
}

// The number ahead in the queue, without the submission itself: 0 means that it is next. The id
// need not be waiting, or exist, for the count to work.
std::int64_t HillStore::waitingBefore(std::int64_t id) {
  SQLite::Statement query(*db_, "SELECT count(*) FROM submissions WHERE state = 'waiting' AND id < ?");
  query.bind(1, id);
  query.executeStep();
  return query.getColumn(0).getInt64();
}

// Ordered by rank, and joined with standings, so a resident without a standing would not appear;
// residentIds() asks the resident flag alone.
std::vector<WarriorRow> HillStore::residents() {
  SQLite::Statement query(*db_, std::string(kWarriorColumns) +
                                    "JOIN standings t ON t.warrior = w.id WHERE w.resident = 1 ORDER BY t.rank");
  std::vector<WarriorRow> rows;
  while (query.executeStep()) {
    rows.push_back(warriorRow(query));
  }
  return rows;
}

std::optional<WarriorRow> HillStore::warrior(std::int64_t id) {
  SQLite::Statement query(*db_, std::string(kWarriorColumns) + "WHERE w.id = ?");
  query.bind(1, id);
  if (!query.executeStep()) {
    return std::nullopt;
  }
  return warriorRow(query);
}

// Reads the flag and not the standings, because commitEvaluation() and removeResident() call it
// when the flags are already changed and the standings are still the old ones.
std::vector<std::int64_t> HillStore::residentIds() {
  SQLite::Statement query(*db_, "SELECT id FROM warriors WHERE resident = 1 ORDER BY id");
  std::vector<std::int64_t> ids;
  while (query.executeStep()) {
    ids.push_back(query.getColumn(0).getInt64());
  }
  return ids;
}

// Both warriors must be residents. As a warrior that leaves only loses its flag, its pairs stay
// stored for the pages but drop out of the scoring here.
std::vector<PairScore> HillStore::pairsAmong() {
  SQLite::Statement query(*db_,
                          "SELECT p.first, p.second, p.first_wins, p.second_wins, p.ties FROM pairs p "
                          "JOIN warriors f ON f.id = p.first JOIN warriors g ON g.id = p.second "
                          "WHERE f.resident = 1 AND g.resident = 1");
  std::vector<PairScore> pairs;
  while (query.executeStep()) {
    pairs.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getInt64(),
                     static_cast<std::uint64_t>(query.getColumn(2).getInt64()),
                     static_cast<std::uint64_t>(query.getColumn(3).getInt64()),
                     static_cast<std::uint64_t>(query.getColumn(4).getInt64())});
  }
  return pairs;
}

// Turns the result of an evaluation into the new state of the hill in one transaction: the warrior
// is added, the one it replaces leaves, pairs or battle scores are stored, the hill is ranked
// again, and standings, scores and history follow. If anything throws, the submission is still
// waiting and can be evaluated again.
EvaluationResult HillStore::commitEvaluation(const EvaluationRecord& record) {
  SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
  // The ranks before this evaluation, read now because the standings are deleted further down; the
  // history needs them as the old ranks.
  std::map<std::int64_t, std::int64_t> oldRanks;
  {
    SQLite::Statement query(*db_, "SELECT warrior, rank FROM standings");
    while (query.executeStep()) {
      oldRanks[query.getColumn(0).getInt64()] = query.getColumn(1).getInt64();
    }
  }
  const std::optional<SubmissionRow> submitted = submission(record.submission);
  // A result may be committed once. A second commit for the same submission finds it evaluated and
  // throws before anything is written.
  if (!submitted || submitted->state != "waiting") {
    throw std::runtime_error("submission " + std::to_string(record.submission) + " is not waiting");
  }
  {
    // Name, author and source are copied from the submission inside the database. entered_after
    // anticipates the increase at the end of this method: with 41 evaluations so far it is 42, the
    // counter then becomes 42, and the age starts at 0.
    SQLite::Statement insert(*db_,
                             "INSERT INTO warriors (submission, author, name, source, hash, entered, entered_after, "
                             "resident) SELECT s.id, s.author, s.name, s.source, ?, ?, h.evaluated + 1, 1 "
                             "FROM submissions s, hill h WHERE s.id = ?");
    insert.bind(1, record.hash);
    insert.bind(2, record.at);
    insert.bind(3, record.submission);
    insert.exec();
  }
  // Read before any other insert on this connection, which would change the last row id.
  const std::int64_t warrior = db_->getLastInsertRowid();
  // The replaced warrior loses its flag before the ranking below, so residentIds() and
  // pairsAmong() no longer count it and it takes up no place.
  if (record.replaces) {
    SQLite::Statement leave(*db_, "UPDATE warriors SET resident = 0, left = ? WHERE id = ?");
    leave.bind(1, record.at);
    leave.bind(2, *record.replaces);
    leave.exec();
    const auto old = oldRanks.find(*record.replaces);
    addHistory(*db_, *record.replaces, record.submission, record.at, "replaced",
               old == oldRanks.end() ? std::nullopt : std::optional<std::int64_t>(old->second), std::nullopt);
  }
  for (const PlayedPair& pair : record.pairs) {
    SQLite::Statement insert(*db_,
                             "INSERT INTO pairs (first, second, s, first_wins, second_wins, ties, outcomes) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The new warrior is always first, so newWins goes to first_wins and residentWins to
    // second_wins. The UNIQUE on first and second makes a pair given twice throw.
    insert.bind(1, warrior);
    insert.bind(2, pair.resident);
    insert.bind(3, pair.s);
    insert.bind(4, static_cast<std::int64_t>(pair.newWins));
    insert.bind(5, static_cast<std::int64_t>(pair.residentWins));
    insert.bind(6, static_cast<std::int64_t>(pair.ties));
    insert.bind(7, pair.outcomes);
    insert.exec();
    // Taken before the checkpoints are inserted, since they refer to this id.
    const std::int64_t pairId = db_->getLastInsertRowid();
    for (const auto& [round, state] : pair.checkpoints) {
      SQLite::Statement keep(*db_, "INSERT INTO checkpoints (pair, round, state) VALUES (?, ?, ?)");
      keep.bind(1, pairId);
      keep.bind(2, round);
      keep.bind(3, state.data(), static_cast<int>(state.size()));
      keep.exec();
    }
  }
  SettledHill hill;
  // Two ways of scoring: a battle brings its points with it, while otherwise the score is worked
  // out anew from all pairs among the residents, including the pairs just inserted.
  if (record.battle) {
    std::vector<BattleScore> battle = *record.battle;
    for (BattleScore& score : battle) {
      // The evaluation ran before the warrior had an id, so 0 marks it in the record. The mark is
      // replaced in a copy, as the record is const, and before the scores are stored or ranked.
      if (score.warrior == 0) {
        score.warrior = warrior;
      }
    }
    for (const BattleScore& score : battle) {
      SQLite::Statement keep(*db_,
                             "INSERT INTO battle_scores (submission, warrior, points, alone, shared, losses) "
                             "VALUES (?, ?, ?, ?, ?, ?)");
      keep.bind(1, record.submission);
      keep.bind(2, score.warrior);
      keep.bind(3, static_cast<std::int64_t>(score.points));
      keep.bind(4, static_cast<std::int64_t>(score.alone));
      keep.bind(5, static_cast<std::int64_t>(score.shared));
      keep.bind(6, static_cast<std::int64_t>(score.losses));
      keep.exec();
    }
    hill = settleBattle(battle, config_.size);
  } else {
    hill = settleHill(residentIds(), pairsAmong(), config_.size);
  }
  EvaluationResult result;
  result.warrior = warrior;
  // The warriors for which the hill has no room. They lose the resident flag but keep their rows,
  // so their pages and pairs remain.
  for (const StandingRow& off : hill.pushedOff) {
    SQLite::Statement leave(*db_, "UPDATE warriors SET resident = 0, left = ? WHERE id = ?");
    leave.bind(1, record.at);
    leave.bind(2, off.warrior);
    leave.exec();
    // A newcomer can fail to stay. Its history then gets two events, entered and pushed off, both
    // with the rank it reached, and result.rank is not set.
    if (off.warrior == warrior) {
      addHistory(*db_, warrior, record.submission, record.at, "entered", std::nullopt, off.rank);
    }
    const auto old = oldRanks.find(off.warrior);
    addHistory(*db_, off.warrior, record.submission, record.at, "pushed off",
               old == oldRanks.end() ? std::nullopt : std::optional<std::int64_t>(old->second), off.rank);
  }
  // All rows go before the new ones come, because ranks are unique and moving them one by one
  // would collide. Readers keep seeing the old table until the commit.
  db_->exec("DELETE FROM standings");
  for (const StandingRow& row : hill.standings) {
    addStanding(*db_, row);
    SQLite::Statement score(*db_, "INSERT INTO scores (warrior, submission, at, rank, score) VALUES (?, ?, ?, ?, ?)");
    score.bind(1, row.warrior);
    score.bind(2, record.submission);
    score.bind(3, record.at);
    score.bind(4, static_cast<std::int64_t>(row.rank));
    score.bind(5, static_cast<std::int64_t>(row.score));
    score.exec();
    if (row.warrior == warrior) {
      result.rank = row.rank;
      addHistory(*db_, warrior, record.submission, record.at, "entered", std::nullopt, row.rank);
      // The newcomer has its entered event, so the comparison with an old rank is skipped.
      continue;
    }
    const auto old = oldRanks.find(row.warrior);
    // Only a change is recorded: a warrior going from rank 3 to 4 gets an event, one that stays at
    // 3 gets none. Its row in scores is written in either case.
    if (old != oldRanks.end() && old->second != row.rank) {
      addHistory(*db_, row.warrior, record.submission, record.at, "rank", old->second, row.rank);
    }
  }
  result.residents = static_cast<std::uint32_t>(hill.standings.size());
  {
    // Part of the same transaction as the results, so a submission is never marked as evaluated
    // without them, or the other way round.
    SQLite::Statement done(*db_, "UPDATE submissions SET state = 'evaluated', finished = ? WHERE id = ?");
    done.bind(1, record.at);
    done.bind(2, record.submission);
    done.exec();
  }
  // Last, to match the evaluated + 1 stored with the new warrior; this makes the other warriors
  // one evaluation older.
  db_->exec("UPDATE hill SET evaluated = evaluated + 1");
  transaction.commit();
  return result;
}

// Nothing is found for a hill scored by pairs, or for a warrior that was not in that battle.
std::optional<BattleScore> HillStore::battleScore(std::int64_t submission, std::int64_t warrior) {
  SQLite::Statement query(*db_,
                          "SELECT points, alone, shared, losses FROM battle_scores "
                          "WHERE submission = ? AND warrior = ?");
  query.bind(1, submission);
  query.bind(2, warrior);
  if (!query.executeStep()) {
    return std::nullopt;
  }
  return BattleScore{warrior, static_cast<std::uint64_t>(query.getColumn(0).getInt64()),
                     static_cast<std::uint64_t>(query.getColumn(1).getInt64()),
                     static_cast<std::uint64_t>(query.getColumn(2).getInt64()),
                     static_cast<std::uint64_t>(query.getColumn(3).getInt64())};
}

// The condition on the state keeps a submission that is already evaluated or rejected as it is.
// The hill's counter is not raised, so a rejected submission makes no warrior older.
void HillStore::reject(std::int64_t submission, const std::string& message) {
  SQLite::Statement done(*db_,
                         "UPDATE submissions SET state = 'rejected', finished = ?, message = ? "
                         "WHERE id = ? AND state = 'waiting'");
  done.bind(1, timeNow());
  done.bind(2, message);
  done.bind(3, submission);
  done.exec();
}

// The single row of hill is joined without a condition, which adds the counter for the age to each
// standing without multiplying the rows.
std::vector<StandingView> HillStore::standings() {
  SQLite::Statement query(*db_,
                          "SELECT t.rank, t.warrior, t.score, t.wins, t.losses, t.ties, w.name, a.name, "
                          "h.evaluated - w.entered_after FROM standings t JOIN warriors w ON w.id = t.warrior "
                          "JOIN authors a ON a.id = w.author, hill h ORDER BY t.rank");
  std::vector<StandingView> rows;
  while (query.executeStep()) {
    StandingView view;
    view.row.rank = static_cast<std::uint32_t>(query.getColumn(0).getInt64());
    view.row.warrior = query.getColumn(1).getInt64();
    view.row.score = static_cast<std::uint64_t>(query.getColumn(2).getInt64());
    view.row.wins = static_cast<std::uint64_t>(query.getColumn(3).getInt64());
    view.row.losses = static_cast<std::uint64_t>(query.getColumn(4).getInt64());
    view.row.ties = static_cast<std::uint64_t>(query.getColumn(5).getInt64());
    view.name = text(query.getColumn(6));
    view.author = text(query.getColumn(7));
    view.age = static_cast<std::uint64_t>(query.getColumn(8).getInt64());
    rows.push_back(std::move(view));
  }
  return rows;
}

std::uint64_t HillStore::evaluatedCount() {
  SQLite::Statement query(*db_, "SELECT evaluated FROM hill");
  query.executeStep();
  return static_cast<std::uint64_t>(query.getColumn(0).getInt64());
}

// A warrior is first in the pairs from its own evaluation and second in those against warriors
// that came later, so both sides have to be searched.
std::vector<PairRow> HillStore::pairsOf(std::int64_t warrior) {
  SQLite::Statement query(*db_, std::string(kPairColumns) + "WHERE p.first = ? OR p.second = ? ORDER BY p.id");
  query.bind(1, warrior);
  query.bind(2, warrior);
  std::vector<PairRow> rows;
  while (query.executeStep()) {
    rows.push_back(pairRow(query));
  }
  return rows;
}

std::optional<PairRow> HillStore::pair(std::int64_t id) {
  SQLite::Statement query(*db_, std::string(kPairColumns) + "WHERE p.id = ?");
  query.bind(1, id);
  if (!query.executeStep()) {
    return std::nullopt;
  }
  return pairRow(query);
}

std::vector<HistoryRow> HillStore::historyOf(std::int64_t warrior) {
  SQLite::Statement query(*db_, std::string(kHistoryColumns) + "WHERE h.warrior = ? ORDER BY h.id");
  query.bind(1, warrior);
  std::vector<HistoryRow> rows;
  while (query.executeStep()) {
    rows.push_back(historyRow(query));
  }
  return rows;
}

// The events that one evaluation caused, for all the warriors involved. Removals by hand have a
// null submission and match no id.
std::vector<HistoryRow> HillStore::historyOfSubmission(std::int64_t submission) {
  SQLite::Statement query(*db_, std::string(kHistoryColumns) + "WHERE h.submission = ? ORDER BY h.id");
  query.bind(1, submission);
  std::vector<HistoryRow> rows;
  while (query.executeStep()) {
    rows.push_back(historyRow(query));
  }
  return rows;
}

// One row for each evaluation after which the warrior was on the hill, in the order in which they
// were added.
std::vector<ScoreRow> HillStore::scoresOf(std::int64_t warrior) {
  SQLite::Statement query(*db_, "SELECT submission, at, rank, score FROM scores WHERE warrior = ? ORDER BY rowid");
  query.bind(1, warrior);
  std::vector<ScoreRow> rows;
  while (query.executeStep()) {
    rows.push_back({query.getColumn(0).getInt64(), text(query.getColumn(1)), query.getColumn(2).getInt64(),
                    static_cast<std::uint64_t>(query.getColumn(3).getInt64())});
  }
  return rows;
}

// Counts the same rows that recentHistory() walks through, so the two together allow dividing the
// history into pages.
std::int64_t HillStore::historyLength() {
  SQLite::Statement query(*db_, "SELECT count(*) FROM history");
  query.executeStep();
  return query.getColumn(0).getInt64();
}

// Newest first: a limit of 50 with a skip of 100 gives the 101st to the 150th newest event. A skip
// past the end gives no rows. New events shift the later pages.
std::vector<HistoryRow> HillStore::recentHistory(int limit, std::int64_t skip) {
  SQLite::Statement query(*db_, std::string(kHistoryColumns) + "ORDER BY h.id DESC LIMIT ? OFFSET ?");
  query.bind(1, limit);
  query.bind(2, skip);
  std::vector<HistoryRow> rows;
  while (query.executeStep()) {
    rows.push_back(historyRow(query));
  }
  return rows;
}

std::optional<std::string> HillStore::replayPage(std::int64_t pair, std::int32_t round) {
  SQLite::Statement query(*db_, "SELECT page FROM replays WHERE pair = ? AND round = ?");
  query.bind(1, pair);
  query.bind(2, round);
  if (!query.executeStep()) {
    return std::nullopt;
  }
  const SQLite::Column page = query.getColumn(0);
  // Copied with its length, because a blob may contain zero bytes, and before the query is
  // destroyed, which ends the life of the blob's memory.
  return std::string(static_cast<const char*>(page.getBlob()), static_cast<std::size_t>(page.getBytes()));
}

void HillStore::keepReplayPage(std::int64_t pair, std::int32_t round, const std::string& page,
                               std::uint64_t limitBytes) {
  // A page larger than the whole cache would push out all others and still not fit. A limit of 0
  // thus keeps no page that has any content.
  if (page.size() > limitBytes) {
    return;
  }
  // The write lock is taken before the sizes are summed, so two connections cannot both count on
  // the same free space.
  SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
  // The pages kept longest go first; rowids grow with each page kept.
  std::uint64_t kept = replayBytes();
  SQLite::Statement oldest(*db_, "SELECT rowid, length(page) FROM replays ORDER BY rowid");
  std::vector<std::int64_t> evicted;
  // With a limit of 100, pages of 30, 40 and 20 kept and a new one of 35, the sum is 125; removing
  // the 30 gives 95, and the loop stops. The sum is tested first, so no row is read when there is
  // room.
  while (kept + page.size() > limitBytes && oldest.executeStep()) {
    evicted.push_back(oldest.getColumn(0).getInt64());
    // The subtraction is held at 0, since an unsigned value below it would turn into a huge one
    // and evict the whole cache.
    kept -= std::min<std::uint64_t>(kept, static_cast<std::uint64_t>(oldest.getColumn(1).getInt64()));
  }
  oldest.reset();
  // Deleted only after the query has been reset, so that it does not walk through a table that is
  // changing under it.
  for (const std::int64_t rowid : evicted) {
    SQLite::Statement remove(*db_, "DELETE FROM replays WHERE rowid = ?");
    remove.bind(1, rowid);
    remove.exec();
  }
  // If the same round was kept meanwhile, by another connection for instance, the page already
  // there stays and the new one is dropped without an error.
  SQLite::Statement insert(*db_, "INSERT OR IGNORE INTO replays (pair, round, page) VALUES (?, ?, ?)");
  insert.bind(1, pair);
  insert.bind(2, round);
  insert.bind(3, page.data(), static_cast<int>(page.size()));
  insert.exec();
  transaction.commit();
}

// The latest checkpoint at or before the round, the round itself included: with checkpoints at 100
// and 200, round 150 gives 100 and round 200 gives 200. The round is returned too, so that the
// caller knows from where to play on.
std::optional<std::pair<std::int32_t, std::string>> HillStore::checkpointBefore(std::int64_t pair,
                                                                               std::int32_t round) {
  SQLite::Statement query(*db_,
                          "SELECT round, state FROM checkpoints WHERE pair = ? AND round <= ? "
                          "ORDER BY round DESC LIMIT 1");
  query.bind(1, pair);
  query.bind(2, round);
  if (!query.executeStep()) {
    return std::nullopt;
  }
  const SQLite::Column state = query.getColumn(1);
  return std::pair{query.getColumn(0).getInt(),
                   std::string(static_cast<const char*>(state.getBlob()), static_cast<std::size_t>(state.getBytes()))};
}

// The sum over no rows is null in SQL; coalesce makes it 0 for an empty cache. The rows and their
// indexes take some more space than this counts.
std::uint64_t HillStore::replayBytes() {
  SQLite::Statement query(*db_, "SELECT coalesce(sum(length(page)), 0) FROM replays");
  query.executeStep();
  return static_cast<std::uint64_t>(query.getColumn(0).getInt64());
}

// Stores the digest of a new token and returns the token itself, which cannot be read back later.
// From then on enqueue() refuses the old one.
std::optional<std::string> HillStore::replaceToken(const std::string& author) {
  const std::optional<std::string> token = makeToken();
  if (!token) {
    throw std::runtime_error("no random bytes for a token");
  }
  const std::string digest = tokenDigest(*token);
  SQLite::Statement update(*db_, "UPDATE authors SET token_sha256 = ? WHERE name = ?");
  update.bind(1, digest.data(), static_cast<int>(digest.size()));
  update.bind(2, author);
  // The number of rows changed: 0 means that no author has this name, and the token just made is
  // dropped.
  if (update.exec() == 0) {
    return std::nullopt;
  }
  return token;
}

// Returns what SQLite's quick check complains about; an empty list means that it found nothing.
// The quick check does not compare the indexes with their tables, as the full integrity check
// would.
std::vector<std::string> HillStore::damage() {
  std::vector<std::string> problems;
  try {
    SQLite::Statement check(*db_, "PRAGMA quick_check");
    while (check.executeStep()) {
      std::string line = text(check.getColumn(0));
      // A database without findings gives the single row "ok"; otherwise each row is one finding.
      if (line != "ok") {
        problems.push_back(std::move(line));
      }
    }
  } catch (const SQLite::Exception& error) {
    // Damage that stops the check itself.
    problems.push_back(error.what());
  }
  return problems;
}

// Copies the hill while it may be in use, through SQLite's backup interface, which also takes in
// what is still in the write-ahead log. Copying the main file alone would miss that.
Result<std::string> HillStore::backup(const std::string& destination) {
  std::error_code code;
  const std::string& source = db_->getFilename();
  // Compares the files and not the names, so another path or a link to the database is caught too.
  // A destination that does not exist yet gives false, and the copy goes ahead.
  if (std::filesystem::equivalent(source, destination, code)) {
    return Failure{{destination + ": error: is the hill's database itself; give another file"}};
  }
  // Copied whole beside its place and renamed over it: an earlier copy
  // stays good until the new one is.
  const std::string copying = destination + ".copying-" + std::to_string(::getpid());
  removeDatabaseFiles(copying);
  try {
    {
      // The inner block closes the copy before the rename, so SQLite no longer has files open
      // under the temporary name.
      SQLite::Database copy(copying, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      SQLite::Backup backup(copy, *db_);
      // -1 asks for all remaining pages in one step.
      backup.executeStep(-1);
      // The copy holds everything in its one file.
      copy.exec("PRAGMA journal_mode = DELETE");
    }
    // rename() replaces an earlier copy in one step, so at each moment the destination is either
    // the old copy or the new one.
    if (std::rename(copying.c_str(), destination.c_str()) != 0) {
      const int error = errno;
      removeDatabaseFiles(copying);
      return Failure{{destination + ": error: cannot write the copy: " + std::strerror(error)}};
    }
  } catch (const std::exception& error) {
    removeDatabaseFiles(copying);
    return Failure{{destination + ": error: cannot write the copy: " + error.what()}};
  }
  return destination;
}

// Takes a warrior off the hill without a submission and ranks the others again. The evaluation
// counter stays as it is and no scores are added, so ages and score curves do not move.
std::optional<Removal> HillStore::removeResident(std::int64_t warrior) {
  SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
  std::map<std::int64_t, std::int64_t> oldRanks;
  {
    SQLite::Statement query(*db_, "SELECT warrior, rank FROM standings");
    while (query.executeStep()) {
      oldRanks[query.getColumn(0).getInt64()] = query.getColumn(1).getInt64();
    }
  }
  // Read before the update, so the row returned in the removal shows the warrior as it was, still
  // resident. The this-> is needed because the parameter hides the method of the same name.
  const std::optional<WarriorRow> removed = this->warrior(warrior);
  // An unknown id and a warrior that has already left are treated alike; repeating a removal
  // changes nothing.
  if (!removed || !removed->resident) {
    return std::nullopt;
  }
  const std::string at = timeNow();
  {
    SQLite::Statement leave(*db_, "UPDATE warriors SET resident = 0, left = ? WHERE id = ?");
    leave.bind(1, at);
    leave.bind(2, warrior);
    // Must come before the ranking below, which asks the resident flag to know who is left.
    leave.exec();
  }
  const auto old = oldRanks.find(warrior);
  Removal removal;
  removal.warrior = *removed;
  // 0 stands for a resident that had no standing, as ranks in the history are absent in that case
  // but this field is a plain number.
  removal.rank = old == oldRanks.end() ? 0 : static_cast<std::uint32_t>(old->second);
  addHistory(*db_, warrior, 0, at, "removed", old == oldRanks.end() ? std::nullopt : std::optional(old->second),
             std::nullopt);
  std::vector<StandingRow> table;
  const std::optional<HillSettings> settings = findHill(config_.hill);
  if (settings && settings->ruleSet == RuleSet::multiWarrior) {
    // A hill of battles keeps the others' points from the last battle.
    std::vector<BattleScore> kept;
    // Wins and ties are read where BattleScore has alone and shared, the order in which the
    // standings of a battle are turned back into its scores.
    SQLite::Statement query(*db_, "SELECT warrior, score, wins, ties, losses FROM standings WHERE warrior != ?");
    query.bind(1, warrior);
    while (query.executeStep()) {
      kept.push_back({query.getColumn(0).getInt64(), static_cast<std::uint64_t>(query.getColumn(1).getInt64()),
                      static_cast<std::uint64_t>(query.getColumn(2).getInt64()),
                      static_cast<std::uint64_t>(query.getColumn(3).getInt64()),
                      static_cast<std::uint64_t>(query.getColumn(4).getInt64())});
    }
    // The size given is the number of warriors kept, so there is a place for each of them.
    table = settleBattle(kept, static_cast<std::uint32_t>(kept.size())).standings;
  } else {
    // Scores are worked out anew without the pairs of the removed warrior, so the others may
    // change places among themselves and not merely move up.
    table = rankWarriors(residentIds(), pairsAmong());
  }
  db_->exec("DELETE FROM standings");
  for (const StandingRow& row : table) {
    addStanding(*db_, row);
    const auto before = oldRanks.find(row.warrior);
    // If the warriors at ranks 3 and 4 move to 2 and 3, each gets a rank event; the one still at 1
    // gets none. The submission is 0, which addHistory() stores as null.
    if (before != oldRanks.end() && before->second != row.rank) {
      addHistory(*db_, row.warrior, 0, at, "rank", before->second, row.rank);
    }
  }
  removal.residents = static_cast<std::uint32_t>(table.size());
  transaction.commit();
  return removal;
}
