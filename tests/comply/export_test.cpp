// `comply export` reading evidence back from moto in each format, its day filters and its failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "aws_account.h"
#include "core/digest.h"
#include "core/process.h"
#include "core/time.h"
#include "net/http.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::comply {
namespace {

namespace stdfs = std::filesystem;
using test::AwsAccount;
using test::unique;
using testing::TempDir;

// A key under CC6.1 whose type part holds HTML-special characters, used to check escaping in the
// report and raw storage in the archive.
constexpr const char* kHostile = "soc2/CC6.1/2025-03-01/<b>&\"x-2.json";

// Lists the direct entries of dir, or none when dir does not exist.
std::vector<stdfs::path> files_in(const stdfs::path& dir) {
  std::vector<stdfs::path> found;
  if (!stdfs::exists(dir)) return found;
  for (const auto& entry : stdfs::directory_iterator(dir)) found.push_back(entry.path());
  return found;
}

// The single file an export left in `dir`.
stdfs::path only_file(const stdfs::path& dir, const std::string& prefix, const std::string& suffix) {
  // Records a test failure and returns an empty path unless exactly one entry exists, so callers
  // stop on ASSERT_FALSE(empty).
  const auto found = files_in(dir);
  EXPECT_EQ(found.size(), 1u);
  if (found.size() != 1) return {};
  const std::string name = found[0].filename().string();
  EXPECT_TRUE(name.starts_with(prefix) && name.ends_with(suffix)) << name;
  return found[0];
}

// Runs `comply export` on bucket into out, with extra flags appended after the fixed ones.
ProcessResult export_to(const std::string& bucket, const stdfs::path& out, std::vector<std::string> extra) {
  std::vector<std::string> args = {"comply", "export", "--bucket", bucket, "-o", out.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return testing::run_orvane(args);
}

// Evidence under soc2/ (key -> content), written to a new bucket of moto's default account,
// where the pre-signed links of the exports resolve; plus one object outside soc2/.
class ExportOnMoto : public ::testing::Test {
 protected:
  // 22 mfa pieces, one alarm file, the hostile key and readme.txt make 25 objects under soc2/ in
  // evidence_; other/x.json lies outside that prefix.
  ExportOnMoto() : aws_(false), bucket_(unique("comply-export-")) {
    auto s3 = aws_.s3();
    s3.create_bucket(bucket_);
    for (int i = 0; i < 22; ++i) {
      evidence_["soc2/CC6.1/2025-03-01/mfa_status-" + std::to_string(i) + ".json"] =
          "{\"piece\": " + std::to_string(i) + "}\n";
    }
    evidence_["soc2/CC7.2/2025-03-02/cloudwatch_alarms-1.json"] = "{\"alarms\": []}\n";
    evidence_[kHostile] = "hostile";
    evidence_["soc2/readme.txt"] = "not evidence";
    for (const auto& [key, body] : evidence_) s3.put_object({.bucket = bucket_, .key = key, .body = body});
    s3.put_object({.bucket = bucket_, .key = "other/x.json", .body = "{}"});
  }

  AwsAccount aws_;
  std::string bucket_;
  std::map<std::string, std::string> evidence_;
  TempDir dir_;
};

TEST_F(ExportOnMoto, ZipHoldsEveryEvidenceObjectStored) {
  const ProcessResult run = export_to(bucket_, dir_ / "out", {});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string said = run.out + run.err;
  // The object outside soc2/ is not found; progress is reported every 10 files, so 25 gets no line
  // of its own.
  for (const char* line : {"Found 25 evidence files", "Processed 10/25 files", "Processed 20/25 files"}) {
    EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
  }
  EXPECT_EQ(said.find("Processed 25/25"), std::string::npos);
  // Only the archive remains: the downloads are gone.
  const stdfs::path archive = only_file(dir_ / "out", "evidence-export-", ".zip");
  ASSERT_FALSE(archive.empty());
  EXPECT_NE(said.find("Evidence exported to: " + archive.string()), std::string::npos);

  // Python lists every entry with its compression type and the SHA-256 of its bytes, keyed by
  // entry name.
  const ProcessResult listing =
      run_process({"python3", "-c",
                   "import sys, json, zipfile, hashlib\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "print(json.dumps({i.filename: [i.compress_type, hashlib.sha256(z.read(i)).hexdigest()] "
                   "for i in z.infolist()}))",
                   archive.string()});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  const Json entries = Json::parse(listing.out);
  // All 25 objects are archived, readme.txt included.
  ASSERT_EQ(entries.size(), evidence_.size()) << listing.out;
  for (const auto& [key, body] : evidence_) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(entries.contains(key));
    // Compression type 0 is ZIP_STORED.
    EXPECT_EQ(entries[key][0], 0);  // stored, not compressed
    EXPECT_EQ(entries[key][1], digest::sha256_hex(body));
  }

  TempDir one;
  // --control CC7.2 keeps only the alarm object.
  const ProcessResult filtered = export_to(bucket_, one.path(), {"--control", "CC7.2"});
  ASSERT_EQ(filtered.exit_code, 0) << filtered.out << filtered.err;
  EXPECT_NE((filtered.out + filtered.err).find("Filter: control=CC7.2"), std::string::npos);
  const stdfs::path small = only_file(one.path(), "evidence-export-", ".zip");
  const ProcessResult names = run_process({"python3", "-m", "zipfile", "-l", small.string()});
  EXPECT_NE(names.out.find("soc2/CC7.2/2025-03-02/cloudwatch_alarms-1.json"), std::string::npos) << names.out;
  EXPECT_EQ(names.out.find("CC6.1"), std::string::npos) << names.out;
}

// Keys with "." and ".." parts name objects of their own; the HTTP layer must not fold them into
// other keys on the way (here the fold would fetch "evil.txt" and "soc2/x.json").
TEST_F(ExportOnMoto, DotSegmentsInKeysFetchTheirOwnObjects) {
  // Decoys sit at the keys the dotted keys would resolve to, holding the wrong bodies.
  auto s3 = aws_.s3();
  const std::map<std::string, std::string> dotted = {{"soc2/CC7.1/../../evil.txt", "right one"},
                                                     {"soc2/CC7.1/./x.json", "dot"}};
  s3.put_object({.bucket = bucket_, .key = "evil.txt", .body = "wrong one"});
  s3.put_object({.bucket = bucket_, .key = "soc2/x.json", .body = "wrong dot"});
  for (const auto& [key, body] : dotted) s3.put_object({.bucket = bucket_, .key = key, .body = body});

  TempDir out;
  const ProcessResult run = export_to(bucket_, out.path(), {"--control", "CC7.1"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const stdfs::path archive = only_file(out.path(), "evidence-export-", ".zip");
  ASSERT_FALSE(archive.empty());
  const ProcessResult listing =
      run_process({"python3", "-c",
                   "import sys, json, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "print(json.dumps({i.filename: z.read(i).decode() for i in z.infolist()}))",
                   archive.string()});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  // The escaped names hold "right one" and "dot", so each dotted key was fetched as itself, not as
  // a decoy.
  EXPECT_EQ(Json::parse(listing.out),
            (Json{{"soc2/CC7.1/%2E%2E/%2E%2E/evil.txt", "right one"}, {"soc2/CC7.1/%2E/x.json", "dot"}}));
}

TEST_F(ExportOnMoto, JsonIndexLinksDownloadEachObject) {
  const ProcessResult run = export_to(bucket_, dir_ / "out", {"--format", "json"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const stdfs::path path = only_file(dir_ / "out", "evidence-index-", ".json");
  ASSERT_FALSE(path.empty());
  const Json index = read_json_file(path);
  EXPECT_EQ(index["bucket"], bucket_);
  // The index counts all 25 objects and lists each once.
  EXPECT_EQ(index["evidence_count"], evidence_.size());
  ASSERT_EQ(index["evidence"].size(), evidence_.size());
  net::HttpClient http;
  for (const Json& entry : index["evidence"]) {
    const std::string key = entry["key"];
    SCOPED_TRACE(key);
    ASSERT_TRUE(evidence_.count(key));
    EXPECT_EQ(entry["size"], evidence_[key].size());
    const std::string modified = entry["last_modified"];
    // Times carry an explicit +00:00 offset; the first 19 characters plus Z parse back to within
    // an hour of now, as the fixture has just written them.
    EXPECT_TRUE(modified.ends_with("+00:00")) << modified;
    EXPECT_LT(std::chrono::abs(parse_iso(modified.substr(0, 19) + "Z") - now()), std::chrono::hours(1));
    const std::string url = entry["download_url"];
    // 604800 seconds is 7 × 24 × 3600, seven days.
    EXPECT_NE(url.find("X-Amz-Expires=604800"), std::string::npos) << url;
    // A plain GET of the pre-signed URL must return the stored body unchanged.
    const net::HttpResponse got = http.send({.url = url});
    EXPECT_EQ(got.status, 200) << got.body;
    EXPECT_EQ(got.body, evidence_[key]);
  }
}

TEST_F(ExportOnMoto, HtmlReportEscapesNamesAndSkipsShortKeys) {
  const ProcessResult run = export_to(bucket_, dir_ / "out", {"--format", "html"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string page = testing::read_text(only_file(dir_ / "out", "evidence-report-", ".html"));
  // The total counts all 25 objects.
  EXPECT_NE(page.find("<p>Total Evidence Files: 25</p>"), std::string::npos);
  // The type cell holds the hostile key's file name up to "-2.json" and the name cell holds the
  // whole file name, both escaped, and no raw "<b>" survives.
  EXPECT_NE(page.find("<td>&lt;b&gt;&amp;&quot;x</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>&lt;b&gt;&amp;&quot;x-2.json</td>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("readme"), std::string::npos);
  // The type cell is followed directly by the date segment of the key.
  EXPECT_NE(page.find("<td>cloudwatch_alarms</td>\n            <td>2025-03-02</td>"), std::string::npos);
  std::size_t rows = 0;
  for (std::size_t at = page.find(">Download</a>"); at != std::string::npos;
       at = page.find(">Download</a>", at + 1)) {
    ++rows;
  }
  // soc2/readme.txt has too few path parts for a row, so 25 objects give 24 download links.
  EXPECT_EQ(rows, 24u);
}

TEST_F(ExportOnMoto, NothingToExportEndsWithStatusOne) {
  const std::string empty = unique("comply-empty-");
  aws_.s3().create_bucket(empty);
  const std::string outside = unique("comply-outside-");
  aws_.s3().create_bucket(outside);
  aws_.s3().put_object({.bucket = outside, .key = "reports/soc2/CC6.1/x.json", .body = "{}"});
  struct Row {
    std::string bucket;
    std::vector<std::string> extra;
  };
  // An empty bucket, a bucket whose soc2 data lies under reports/ rather than at the soc2/ prefix,
  // and an unknown control all find nothing.
  for (const Row& row : std::vector<Row>{{empty, {}}, {outside, {}}, {bucket_, {"--control", "CC9.9"}}}) {
    // extra[1] is the control passed with --control.
    SCOPED_TRACE(row.bucket + (row.extra.empty() ? "" : " " + row.extra[1]));
    TempDir out;
    const ProcessResult run = export_to(row.bucket, out / "x", row.extra);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE((run.out + run.err).find("No evidence found with specified criteria"), std::string::npos)
        << run.out << run.err;
    // The output folder is never created or is left empty.
    EXPECT_TRUE(files_in(out / "x").empty());
  }
}

TEST_F(ExportOnMoto, ObjectThatFailsToDownloadLeavesNoArchive) {
  aws_.stand_in().respond("GET", "/" + bucket_ + "/soc2/CC7\\.2/2025-03-02/cloudwatch_alarms-1\\.json", 403,
                          "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>",
                          "application/xml");
  const ProcessResult run = export_to(bucket_, dir_ / "out", {});
  EXPECT_EQ(run.exit_code, 1);
  const std::string said = run.out + run.err;
  EXPECT_NE(said.find("Export failed: "), std::string::npos) << said;
  EXPECT_NE(said.find("AccessDenied"), std::string::npos) << said;
  EXPECT_EQ(said.find("Evidence exported to"), std::string::npos);
  // A single failed download leaves no archive and no downloaded files behind.
  EXPECT_TRUE(files_in(dir_ / "out").empty());
}

// Objects are kept from midnight at the start of --start-date and up to midnight at the start of
// --end-date, inclusive; the listing with exact times comes from the stand-in.
TEST_F(ExportOnMoto, DayFiltersCutAtMidnightUtc) {
  const std::string fixed = unique("comply-days-");
  std::string contents;
  for (const auto& [key, time] : std::vector<std::pair<std::string, std::string>>{
           {"soc2/CC6.1/d/a-1.json", "2025-03-30T23:59:59.000Z"},
           {"soc2/CC6.1/d/b-1.json", "2025-03-31T00:00:00.000Z"},
           {"soc2/CC6.1/d/c-1.json", "2025-03-31T08:00:00.000Z"},
           {"soc2/CC6.1/d/d-1.json", "2025-04-01T00:00:00.000Z"}}) {
    contents += "<Contents><Key>" + key + "</Key><LastModified>" + time +
                "</LastModified><ETag>&quot;0&quot;</ETag><Size>2</Size><StorageClass>STANDARD</"
                "StorageClass></Contents>";
  }
  // "/?" lets the listing path match with or without its trailing slash.
  aws_.stand_in().respond("GET", "/" + fixed + "/?", 200,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult "
                          "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                          "<Name>" +
                              fixed +
                              "</Name><Prefix>soc2/</Prefix><KeyCount>4</KeyCount><MaxKeys>1000</MaxKeys>"
                              "<IsTruncated>false</IsTruncated>" +
                              contents + "</ListBucketResult>",
                          "application/xml");

  // Dates around now for the moto bucket, whose 25 objects were written today, after today's
  // midnight.
  const TimePoint today = now();
  const std::string day = format_utc(today, "%Y-%m-%d");
  const std::string next = format_utc(today + std::chrono::hours(24), "%Y-%m-%d");
  struct Row {
    std::string bucket;
    std::vector<std::string> filters;
    std::string kept;  // first letters of the kept file names, or the count for the moto bucket
  };
  // End day today keeps 0 because only today's midnight is inclusive; start today and end tomorrow
  // keep all 25.
  const std::vector<Row> rows = {
      {fixed, {"--end-date", "2025-03-31"}, "ab"},
      {fixed, {"--start-date", "2025-03-31"}, "bcd"},
      {fixed, {"--start-date", "2025-03-31", "--end-date", "2025-04-01"}, "bcd"},
      {fixed, {"--start-date", "2025-04-02"}, ""},
      {bucket_, {"--start-date", day, "--end-date", next}, "25"},
      {bucket_, {"--end-date", day}, "0"},  // written today, after midnight
      {bucket_, {"--start-date", next}, "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bucket + " " + row.filters[0] + " " + row.filters[1]);
    TempDir out;
    std::vector<std::string> extra = {"--format", "json"};
    extra.insert(extra.end(), row.filters.begin(), row.filters.end());
    const ProcessResult run = export_to(row.bucket, out.path(), extra);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const Json index = read_json_file(only_file(out.path(), "evidence-index-", ".json"));
    std::string kept;
    // "soc2/CC6.1/d/" is 13 characters long, so offset 13 is the first letter of the file name.
    for (const Json& entry : index["evidence"]) kept += entry["key"].get<std::string>().substr(13, 1);
    if (row.bucket == fixed) {
      EXPECT_EQ(kept, row.kept);
    } else {
      // For the moto bucket only the count is compared, against the number written as text in
      // kept.
      EXPECT_EQ(std::to_string(index["evidence_count"].get<std::size_t>()), row.kept);
    }
    EXPECT_EQ(index["evidence_count"], index["evidence"].size());
    // The "Found N evidence files" line must match the count in the index.
    EXPECT_NE(
        (run.out + run.err)
            .find("Found " + std::to_string(index["evidence_count"].get<std::size_t>()) + " evidence files"),
        std::string::npos);
  }
}

// A range that keeps nothing still exports: an archive with no entries that opens as one.
TEST_F(ExportOnMoto, ZipOfAnEmptyRangeIsAnEmptyArchive) {
  const std::string next = format_utc(now() + std::chrono::hours(24), "%Y-%m-%d");
  // Starting tomorrow keeps nothing, yet the export still succeeds, unlike the empty listings
  // above that end with status 1.
  const ProcessResult run = export_to(bucket_, dir_.path(), {"--start-date", next});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const stdfs::path archive = only_file(dir_.path(), "evidence-export-", ".zip");
  ASSERT_FALSE(archive.empty()) << run.out << run.err;
  const ProcessResult listing = run_process(
      {"python3", "-c", "import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))",
       archive.string()});
  EXPECT_EQ(listing.exit_code, 0) << listing.err;
  // The archive opens with zero entries.
  EXPECT_EQ(listing.out, "0\n");
}

}  // namespace
}  // namespace orvane::comply
