// korvana-server migrate --from FILE --to URI: copies an SQLite store (scores, waiting
// scores, jobs, records and their replays) into another store, PostgreSQL most often.
// Rows keep their ids, so the list answers byte for byte as before (equal scores rank by
// id); a row already there is left as it is, so running it again copies nothing twice.
#include "migrate.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "score_store.h"

namespace server {
namespace {

enum class Col { Int, Text, Blob };

struct Table {
  const char* name;
  int since;  // the schema version that made it
  const char* key;  // what orders and pages the rows
  std::vector<std::pair<const char*, Col>> columns;
  bool numbered;  // an id the database numbers
};

const std::vector<Table>& tables() {
  static const std::vector<Table> all = {
      {"scores", 1, "id", {{"id", Col::Int}, {"name", Col::Text}, {"score", Col::Int}, {"created", Col::Int}}, true},
      {"pending", 2, "id",
       {{"id", Col::Int}, {"name", Col::Text}, {"score", Col::Int}, {"address", Col::Text}, {"since", Col::Int}},
       true},
      {"jobs", 2, "id",
       {{"id", Col::Int}, {"name", Col::Text}, {"score", Col::Int}, {"address", Col::Text}, {"state", Col::Text}, {"reason", Col::Text}, {"attempt", Col::Int}, {"worker", Col::Text},
        {"lease_until", Col::Int}, {"frames", Col::Int}, {"created", Col::Int}, {"finished", Col::Int}},
       true},
      {"job_parts", 2, "job_id, seq",
       {{"job_id", Col::Int}, {"seq", Col::Int}, {"bytes", Col::Blob}},
       false},
      {"replays", 2, "id",
       {{"id", Col::Int}, {"level", Col::Int}, {"name", Col::Text}, {"job_id", Col::Int}, {"bytes", Col::Blob}},
       true},
      {"records", 2, "level, kind",
       {{"level", Col::Int}, {"kind", Col::Text}, {"value", Col::Int}, {"name", Col::Text}, {"replay_id", Col::Int},
        {"job_id", Col::Int}, {"set_at", Col::Int}},
       false},
  };
  return all;
}

struct Counts {
  int64_t copied = 0, present = 0;
};

bool copyTable(ScoreStore& from, ScoreStore& to, const Table& t, int fromVersion, Counts& counts, std::string& error) {
  std::vector<std::pair<const char*, Col>> columns = t.columns;
  // The scores' job column came with version 2.
  if (std::string(t.name) == "scores" && fromVersion >= 2) columns.push_back({"job_id", Col::Int});
  std::string list, marks;
  for (size_t i = 0; i < columns.size(); ++i) {
    list += (i ? ", " : "") + std::string(columns[i].first);
    marks += (i ? ", $" : "$") + std::to_string(i + 1);
  }
  const std::string insert =
      std::string("INSERT INTO ") + t.name + "(" + list + ") VALUES(" + marks + ") ON CONFLICT DO NOTHING";
  // Paged by id, so that a store of many uploads is never read into memory at once.
  const std::string select = t.numbered ? std::string("SELECT ") + list + " FROM " + t.name +
                                              " WHERE id > $1 ORDER BY id LIMIT 50"
                                        : std::string("SELECT ") + list + " FROM " + t.name + " ORDER BY " + t.key +
                                              " LIMIT 50 OFFSET $1";
  int64_t after = -1, offset = 0;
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
      std::vector<SqlParam> params;
      for (size_t i = 0; i < columns.size(); ++i) {
        if (r.null(i)) params.push_back(sqlNull());
        else if (columns[i].second == Col::Int) params.push_back(sqlInt(r.integer(i)));
        else if (columns[i].second == Col::Text) params.push_back(sqlText(r.text(i)));
        else params.push_back({SqlParam::Kind::Blob, 0, r.text(i)});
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
    after = rows.back().integer(0);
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
  for (const Table& t : tables()) {
    if (t.since > source.version()) continue;
    Counts counts;
    if (!copyTable(source, target, t, source.version(), counts, error)) {
      std::fprintf(stderr, "korvana-server migrate: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: %lld copied, %lld there already\n", t.name, static_cast<long long>(counts.copied),
                static_cast<long long>(counts.present));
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
  std::fflush(stdout);
  return 0;
}

}  // namespace server
