/*
 * Builds the evidence report as a single HTML page from a bucket listing. The page has a fixed
 * header with the generation time, the bucket and the object count, then one table row per object
 * key shaped like prefix/control/date/file. Each row's cells come from splitting the key on "/",
 * and its download link is a pre-signed GET from the client that is passed in. That means one
 * presign call for each row written.
 */
#include "comply/evidence/report.h"

#include <sstream>

#include "core/escape.h"
#include "core/text.h"
#include "core/time.h"

namespace orvane::comply {

namespace {
// Every value is one token (ids, dates, file names): cells never wrap, and a table wider than a
// phone scrolls sideways in its own box.
constexpr const char* kStyle = R"(        body { font-family: Arial, sans-serif; margin: 20px; }
        h1 { color: #333; }
        table { border-collapse: collapse; width: 100%; }
        th, td { border: 1px solid #ddd; padding: 8px; text-align: left; }
        th { background-color: #4CAF50; color: white; }
        tr:nth-child(even) { background-color: #f2f2f2; }
        .control-id { font-weight: bold; }
        td { white-space: nowrap; }
        .table-scroll { overflow-x: auto; max-width: 100%; }
        @media (max-width: 600px) { body { margin: 8px; } th, td { padding: 4px; } th { font-size: 14px; } }
)";
}  // namespace

std::string generate_html_report(const std::string& bucket, const std::vector<aws::ObjectSummary>& objects,
                                 aws::S3Client& s3_client) {
  using escape::html;
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html>\n<head>\n    <meta charset=\"utf-8\">\n"
       << "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       << "    <title>Compliance Evidence Report</title>\n    <style>\n"
       << kStyle << "    </style>\n</head>\n<body>\n"
       << "    <h1>SOC2 Compliance Evidence Report</h1>\n"
       << "    <p>Generated: " << iso_utc(now()) << "</p>\n"
       << "    <p>Bucket: " << html(bucket) << "</p>\n"
       << "    <p>Total Evidence Files: " << objects.size() << "</p>\n"
       << "    <div class=\"table-scroll\"><table>\n        <tr>\n"
       << "            <th>Control ID</th>\n            <th>Evidence Type</th>\n            <th>Date</th>\n"
       << "            <th>File</th>\n            <th>Size</th>\n            <th>Download</th>\n        "
          "</tr>\n";
  for (const aws::ObjectSummary& object : objects) {
    const std::vector<std::string> parts = text::split(object.key, '/');
    // A key with fewer than four parts, such as "soc2/CC6.1/file.json", gets no row, but the total
    // in the header still counts it because that total is objects.size().
    if (parts.size() < 4) continue;
    const std::string& file = parts[3];
    // The type is the file name up to its first hyphen, so "mfa_status-abc.json" gives
    // "mfa_status". A name with no hyphen is kept whole, since find returns npos and substr then
    // takes the full string.
    const std::string type = file.substr(0, file.find('-'));
    // Every written row costs one presign call. Each link lasts kDownloadLinkSeconds, counted from
    // the moment the page is built.
    const std::string url =
        s3_client.presign_get_object(bucket, object.key, std::chrono::seconds(kDownloadLinkSeconds));
    page << "        <tr>\n"
         << "            <td class=\"control-id\">" << html(parts[1]) << "</td>\n"
         << "            <td>" << html(type) << "</td>\n"
         << "            <td>" << html(parts[2]) << "</td>\n"
         << "            <td>" << html(file) << "</td>\n"
         << "            <td>" << object.size << " bytes</td>\n"
         << "            <td><a href=\"" << html(url) << "\">Download</a></td>\n"
         << "        </tr>\n";
  }
  page << "    </table></div>\n</body>\n</html>\n";
  return page.str();
}

}  // namespace orvane::comply
