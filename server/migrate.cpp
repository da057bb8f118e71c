// korvana-server migrate --from FILE --to URI: copies an SQLite store (scores, waiting
// scores, jobs, records and their replays) into another store, PostgreSQL most often.
// Rows keep their ids, so the list answers byte for byte as before (equal scores rank by
// id); a row already there is left as it is, so running it again copies nothing twice.
// Every row is held to the rules the host's own writes keep (a name as a put takes it, a
// positive score, whole numbers, UTF-8 text): a row that breaks them is skipped and
// counted with its reason. The source is opened read-only and never written.
//
// Published maps (schema 4) are held to their own rules: a 40 lower hex digest, text a
// page may show, and a map job that names no player and no score.
#include "migrate.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "levelfiles/published_text.h"
#include "request_checks.h"
#include "score_store.h"

namespace server {
namespace {

// What a column holds, and what a copied row must hold there: the put's own rules for
// names and scores, whole numbers, counts that are never negative, text that is UTF-8
// without NUL bytes; bytes as they are.
enum class Col { Int, Count, Score, Name, Text, Blob, JobKind, Digest, MapText };

struct Column {
  const char* name;
  Col type;
  int since = 1;  // the schema version that made it
  bool nullable = false;
};

bool wholeNumber(const std::string& text, int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool utf8WithoutNul(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c == 0 ? 0 : c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size() || (n == 2 && c < 0xc2) || c > 0xf4) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    // No overlong forms, surrogates or code points past U+10FFFF (PostgreSQL refuses them).
    const unsigned char d = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
    if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d >= 0xa0) || (c == 0xf0 && d < 0x90) || (c == 0xf4 && d >= 0x90))
      return false;
    i += n;
  }
  return true;
}

// A published map's title, author or hint: the publishing rule every side holds them to,
// so a copied store shows nothing the host would not have listed.
bool mapTextAllowed(std::string_view column, const std::string& text) {
  const levelfiles::PublishedField field = column == "title"    ? levelfiles::PublishedField::Title
                                           : column == "author" ? levelfiles::PublishedField::Author
                                                                : levelfiles::PublishedField::Hint;
  return levelfiles::publishedTextProblem(text, field).empty();
}

bool digest(const std::string& text) {
  if (text.size() != 40) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Why a row may not be copied, or nullptr.
const char* refusal(const std::vector<Column>& columns, const SqlRow& r) {
  // A map job names no player and no score (the publishing envelope is its upload).
  // A run's score is what the level added, which may be nothing.
  bool mapJob = false, runJob = false;
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].type == Col::JobKind && !r.null(i)) {
      mapJob = r.text(i) == "map";
      runJob = r.text(i) == "run";
    }
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (mapJob && (c.type == Col::Name || c.type == Col::Score)) {
      if (r.null(i) || r.text(i) != (c.type == Col::Name ? "" : "0")) return "bad map job";
      continue;
    }
    if (runJob && c.type == Col::Score && !r.null(i) && r.text(i) == "0") continue;
    if (r.null(i)) {
      if (!c.nullable) return "missing value";
      continue;
    }
    const std::string& text = r.text(i);
    int64_t n = 0;
    switch (c.type) {
      case Col::Int:
        if (!wholeNumber(text, n)) return "bad number";
        break;
      case Col::Count:
        if (!wholeNumber(text, n)) return "bad number";
        if (n < 0) return "negative value";
        break;
      case Col::Score:
        if (!wholeNumber(text, n) || n < 1 || n > INT32_MAX) return "bad score";
        break;
      case Col::Name:
        if (!validName(text)) return "bad name";
        break;
      case Col::Text:
        if (!utf8WithoutNul(text)) return "bad text";
        break;
      case Col::Blob:
        break;
      case Col::JobKind:
        if (text != "game" && text != "map" && text != "run") return "bad kind";
        break;
      case Col::Digest:
        if (!digest(text)) return "bad digest";
        break;
      case Col::MapText:
        if (!mapTextAllowed(c.name, text)) return "bad text";
        break;
    }
  }
  return nullptr;
}

struct Table {
  const char* name;
  int since;  // the schema version that made it
  const char* key;  // what orders and pages the rows
  std::vector<Column> columns;
  bool numbered;  // an id the database numbers
};

const std::vector<Table>& tables() {
  static const std::vector<Table> all = {
      {"scores", 1, "id",
       {{"id", Col::Int}, {"name", Col::Name}, {"score", Col::Score}, {"created", Col::Count},
        {"job_id", Col::Int, 2, true}},
       true},
      {"pending", 2, "id",
       {{"id", Col::Int}, {"name", Col::Name}, {"score", Col::Score}, {"address", Col::Text}, {"since", Col::Count}},
       true},
      {"jobs", 2, "id",
       {{"id", Col::Int}, {"name", Col::Name}, {"score", Col::Score}, {"address", Col::Text}, {"state", Col::Text},
        {"reason", Col::Text}, {"attempt", Col::Count}, {"worker", Col::Text, 1, true},
        {"lease_until", Col::Int, 1, true}, {"frames", Col::Count}, {"created", Col::Count},
        {"finished", Col::Int, 1, true}, {"bytes", Col::Count, 3}, {"kind", Col::JobKind, 4},
        {"map_id", Col::Int, 4, true}},
       true},
      {"job_parts", 2, "job_id, seq",
       {{"job_id", Col::Int}, {"seq", Col::Count}, {"bytes", Col::Blob}},
       false},
      {"replays", 2, "id",
       {{"id", Col::Int}, {"level", Col::Score}, {"name", Col::Name}, {"job_id", Col::Int, 1, true},
        {"bytes", Col::Blob}},
       true},
      {"records", 2, "level, kind",
       {{"level", Col::Score}, {"kind", Col::Text}, {"value", Col::Count}, {"name", Col::Name},
        {"replay_id", Col::Int}, {"job_id", Col::Int, 1, true}, {"set_at", Col::Count}},
       false},
      {"maps", 4, "id",
       {{"id", Col::Int}, {"digest", Col::Digest}, {"title", Col::MapText}, {"author", Col::MapText},
        {"hint", Col::MapText}, {"bytes", Col::Blob}, {"proof", Col::Blob}, {"plays", Col::Count},
        {"hidden", Col::Count}, {"address", Col::Text}, {"job_id", Col::Int, 1, true}, {"created", Col::Count}},
       true},
      {"map_runs", 4, "id",
       {{"id", Col::Int}, {"map_id", Col::Int}, {"name", Col::Name}, {"job_id", Col::Int, 1, true},
        {"bytes", Col::Blob}},
       true},
      {"map_records", 4, "map_id, kind",
       {{"map_id", Col::Int}, {"kind", Col::Text}, {"value", Col::Count}, {"name", Col::Name},
        {"run_id", Col::Int}, {"job_id", Col::Int, 1, true}, {"set_at", Col::Count}},
       false},
  };
  return all;
}

struct Counts {
  int64_t copied = 0, present = 0;
  std::map<std::string, int64_t> skipped;  // by reason
};

// The source's table must be a table: a view (a recursive one never ends) is refused.
bool realTable(ScoreStore& from, const Table& t, std::string& error) {
  SqlPool::Lease s = from.pool().session(error);
  if (!s) return false;
  SqlRows rows;
  if (!s->run("SELECT type FROM sqlite_master WHERE name = $1", {sqlText(t.name)}, &rows)) {
    error = std::string(t.name) + ": " + s->error();
    return false;
  }
  if (rows.empty() || rows[0].text(0) != "table") {
    error = std::string(t.name) + (rows.empty() ? " is missing" : " is a " + rows[0].text(0) + ", not a table");
    return false;
  }
  return true;
}

// Jobs not copied: their parts are not copied either; maps not copied: nor their runs and records.
struct SkippedJobs {
  std::set<int64_t> jobs, maps;
};

bool copyTable(ScoreStore& from, ScoreStore& to, const Table& t, int fromVersion, Counts& counts,
               SkippedJobs& skippedJobs, std::string& error) {
  const std::string table = t.name;
  // Columns a later schema added are copied from sources that have them.
  std::vector<Column> columns;
  for (const Column& c : t.columns)
    if (c.since <= fromVersion) columns.push_back(c);
  std::string list, marks;
  for (size_t i = 0; i < columns.size(); ++i) {
    list += (i ? ", " : "") + std::string(columns[i].name);
    marks += (i ? ", $" : "$") + std::to_string(i + 1);
  }
  const std::string insert =
      std::string("INSERT INTO ") + t.name + "(" + list + ") VALUES(" + marks + ") ON CONFLICT DO NOTHING";
  // Paged by id, so that a store of many uploads is never read into memory at once. Only
  // whole-number ids page (a row whose id is 1.5 or text is skipped), and every page must
  // get past the one before.
  const std::string select = t.numbered ? std::string("SELECT ") + list + " FROM " + t.name +
                                              " WHERE typeof(id) = 'integer' AND id > $1 ORDER BY id LIMIT 50"
                                        : std::string("SELECT ") + list + " FROM " + t.name + " ORDER BY " + t.key +
                                              " LIMIT 50 OFFSET $1";
  if (!realTable(from, t, error)) return false;
  if (t.numbered) {
    SqlPool::Lease s = from.pool().session(error);
    SqlRows odd;
    if (!s || !s->run(std::string("SELECT COUNT(*) FROM ") + t.name + " WHERE typeof(id) <> 'integer'", {}, &odd)) {
      error = std::string(t.name) + ": " + (s ? s->error() : error);
      return false;
    }
    if (!odd.empty() && odd[0].integer(0) > 0) counts.skipped["id not a whole number"] += odd[0].integer(0);
  }
  int64_t after = INT64_MIN, offset = 0;
  for (;;) {
    SqlRows rows;
    {
      SqlPool::Lease s = from.pool().session(error);
      if (!s) return false;
      const bool ok = s->run(select, {sqlInt(t.numbered ? after : offset)}, &rows);
      if (!ok) {
        error = std::string(t.name) + ": " + s->error();
        return false;
      }
    }
    if (rows.empty()) return true;
    SqlPool::Lease d = to.pool().session(error);
    if (!d) return false;
    if (!d->begin()) {
      error = d->error();
      return false;
    }
    for (const SqlRow& r : rows) {
      const char* why = refusal(columns, r);
      if (!why && table == "job_parts" && skippedJobs.jobs.count(r.integer(0))) why = "part of a skipped job";
      if (!why && (table == "map_runs" || table == "map_records") &&
          skippedJobs.maps.count(r.integer(table == "map_runs" ? 1 : 0)))
        why = "of a skipped map";
      if (why) {
        ++counts.skipped[why];
        if (table == "jobs") skippedJobs.jobs.insert(r.integer(0));
        if (table == "maps") skippedJobs.maps.insert(r.integer(0));
        continue;
      }
      std::vector<SqlParam> params;
      for (size_t i = 0; i < columns.size(); ++i) {
        if (r.null(i)) params.push_back(sqlNull());
        else if (columns[i].type == Col::Blob) params.push_back({SqlParam::Kind::Blob, 0, r.text(i)});
        else if (columns[i].type == Col::Name || columns[i].type == Col::Text || columns[i].type == Col::JobKind ||
                 columns[i].type == Col::Digest || columns[i].type == Col::MapText)
          params.push_back(sqlText(r.text(i)));
        else params.push_back(sqlInt(r.integer(i)));
      }
      int64_t changed = 0;
      if (!d->run(insert, params, nullptr, &changed)) {
        error = std::string(t.name) + ": " + d->error();
        d->rollback();
        return false;
      }
      (changed ? counts.copied : counts.present)++;
    }
    if (!d->commit()) {
      error = d->error();
      return false;
    }
    offset += int64_t(rows.size());
    if (t.numbered) {
      const int64_t last = rows.back().integer(0);
      if (last <= after) {
        error = std::string(t.name) + ": the rows after id " + std::to_string(after) + " do not come in order";
        return false;
      }
      after = last;
    }
  }
}

}  // namespace

int runMigrateCommand(int argc, char** argv) {
  std::string from, to;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--from" && i + 1 < argc) from = argv[++i];
    else if (a == "--to" && i + 1 < argc) to = argv[++i];
    else from.clear(), i = argc;
  }
  if (from.empty() || to.empty() || isPostgresUri(from)) {
    std::fprintf(stderr, "usage: korvana-server migrate --from FILE --to URI\n");
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(from, ec)) {
    std::fprintf(stderr, "korvana-server migrate: no store at %s\n", from.c_str());
    return 1;
  }
  ScoreStore source, target;
  std::string error;
  if (!source.openAsIs(from, error)) {
    std::fprintf(stderr, "korvana-server migrate: cannot open %s: %s\n", from.c_str(), error.c_str());
    return 1;
  }
  if (source.version() == 0) {
    std::fprintf(stderr, "korvana-server migrate: %s holds no scores table\n", from.c_str());
    return 1;
  }
  if (source.version() > ScoreStore::kSchemaVersion) {
    std::fprintf(stderr, "korvana-server migrate: %s has schema version %d, newer than this korvana-server knows (%d)\n",
                 from.c_str(), source.version(), ScoreStore::kSchemaVersion);
    return 1;
  }
  if (!target.open(to, error, 1)) {
    std::fprintf(stderr, "korvana-server migrate: cannot open %s: %s\n", to.c_str(), error.c_str());
    return 1;
  }
  Counts total;
  int64_t totalSkipped = 0;
  SkippedJobs skippedJobs;
  for (const Table& t : tables()) {
    if (t.since > source.version()) continue;
    Counts counts;
    if (!copyTable(source, target, t, source.version(), counts, skippedJobs, error)) {
      std::fprintf(stderr, "korvana-server migrate: %s\n", error.c_str());
      return 1;
    }
    std::string skipped;
    int64_t skippedRows = 0;
    for (const auto& [reason, n] : counts.skipped) {
      skipped += (skipped.empty() ? "" : ", ") + std::to_string(n) + " " + reason;
      skippedRows += n;
    }
    std::printf("%s: %lld copied, %lld there already%s\n", t.name, static_cast<long long>(counts.copied),
                static_cast<long long>(counts.present),
                skippedRows ? (", " + std::to_string(skippedRows) + " skipped (" + skipped + ")").c_str() : "");
    total.copied += counts.copied;
    total.present += counts.present;
    totalSkipped += skippedRows;
    // Ids given by hand: the database's own numbering goes on after the highest.
    if (t.numbered && target.dialect() == SqlDialect::Postgres) {
      SqlPool::Lease d = target.pool().session(error);
      const std::string sql = std::string("SELECT setval(pg_get_serial_sequence('") + t.name +
                              "', 'id'), (SELECT COALESCE(MAX(id), 0) + 1 FROM " + t.name + "), false)";
      if (!d || !d->run(sql, {})) {
        std::fprintf(stderr, "korvana-server migrate: %s: %s\n", t.name, d ? d->error().c_str() : error.c_str());
        return 1;
      }
    }
  }
  // A source older than the jobs' sizes: they are counted from the copied parts.
  if (source.version() < 3) {
    SqlPool::Lease d = target.pool().session(error);
    if (!d || !d->run("UPDATE jobs SET bytes = (SELECT COALESCE(SUM(length(p.bytes)), 0) FROM job_parts p"
                      " WHERE p.job_id = jobs.id) WHERE bytes = 0",
                      {})) {
      std::fprintf(stderr, "korvana-server migrate: jobs: %s\n", d ? d->error().c_str() : error.c_str());
      return 1;
    }
  }
  std::printf("migrated: %lld rows copied, %lld there already, %lld skipped\n", static_cast<long long>(total.copied),
              static_cast<long long>(total.present), static_cast<long long>(totalSkipped));
  std::fflush(stdout);
  return 0;
}

}  // namespace server
