/*
 * Implements the S3 operations over the generic service client. S3RestClient turns a bucket and
 * key into a ServiceRequest (virtual-hosted or path-style) and sends it. S3Client builds each
 * operation's query, headers and body, sends it through its one client_ and reads the XML, headers
 * or raw body of the 2xx answer. Failures arrive as ServiceError; some operations turn one
 * specific error code into an empty result, and HEAD calls rename errors by HTTP status. Listing
 * comes as one-page calls plus all-pages loops that follow the continuation token, and presigning
 * signs the same URL the client would request.
 */
#include "aws/s3.h"

#include "aws/signer.h"
#include "core/error.h"
#include "core/text.h"

namespace orvane::aws {

namespace {

// Virtual-hosted addressing needs a name that is one DNS label under the S3 host; dotted
// names would break the TLS certificate match, so they go path-style like botocore does.
bool dns_safe(const std::string& bucket) {
  // The name must be 3 to 63 characters of lower-case letters, digits and hyphens, with no hyphen
  // at either end: "my-logs" passes, while "ab", "-logs", "My_Logs" and "my.logs" all fail.
  if (bucket.size() < 3 || bucket.size() > 63 || bucket.front() == '-' || bucket.back() == '-') return false;
  for (char c : bucket) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// ListObjectsV2 is asked for URL-encoded keys (XML cannot carry every byte a key may hold).
std::string decode_plus(const std::string& s) { return url_decode(text::replace_all(s, "+", " ")); }

// Each header is looked up by the lower-case name given here. A missing header becomes an empty
// string, so absent fields stay empty rather than failing.
ObjectInfo read_info(const net::HttpResponse& response) {
  ObjectInfo info;
  auto header = [&](const char* name) {
    auto it = response.headers.find(name);
    return it == response.headers.end() ? std::string() : it->second;
  };
  // A length that stoll cannot parse leaves content_length at its default of -1. Trailing text
  // after leading digits is ignored by stoll, so "12abc" gives 12.
  if (std::string length = header("content-length"); !length.empty()) {
    try {
      info.content_length = std::stoll(length);
    } catch (const std::exception&) {
    }
  }
  info.content_type = header("content-type");
  info.etag = header("etag");
  info.last_modified = header("last-modified");
  info.server_side_encryption = header("x-amz-server-side-encryption");
  info.sse_kms_key_id = header("x-amz-server-side-encryption-aws-kms-key-id");
  // The prefix "x-amz-meta-" is 11 characters long, so "x-amz-meta-owner" is stored under "owner".
  for (const auto& [name, value] : response.headers) {
    if (name.rfind("x-amz-meta-", 0) == 0) info.metadata[name.substr(11)] = value;
  }
  return info;
}

// HEAD answers have no body, so the status is all there is to name the error.
[[noreturn]] void rethrow_head(const ServiceError& e, const char* operation, const char* missing) {
  // This must only be called from inside a catch handler, because the final bare throw rethrows
  // the exception being handled; with none active, the program terminates. A 404 takes the code
  // the caller passes in, such as NoSuchBucket or NoSuchKey, and any status other than 404, 403
  // and 301 keeps the original error.
  if (e.http_status() == 404) throw OperationError("s3", operation, missing, "Not Found", 404);
  if (e.http_status() == 403) throw OperationError("s3", operation, "AccessDenied", "Forbidden", 403);
  if (e.http_status() == 301)
    throw OperationError("s3", operation, "PermanentRedirect", "Moved Permanently", 301);
  throw;
}

}  // namespace

S3RestClient::S3RestClient(std::shared_ptr<Session> session)
    : ServiceClient(std::move(session), services::s3()) {}

// An empty bucket addresses the service root "/" and cannot carry a key. Otherwise the bucket goes
// either into the host (prefix "logs.", path "/" plus the key, or "/" when there is no key) or
// into the path ("/logs/key").
ServiceRequest S3RestClient::request(const std::string& method, const std::string& bucket,
                                     const std::string& key) const {
  ServiceRequest r{.method = method};
  if (bucket.empty()) {
    if (!key.empty()) throw UsageError("An S3 object key needs a bucket");
    r.path = "/";
    return r;
  }
  // An overridden endpoint always gets path-style addressing, even for DNS-safe names, because a
  // bucket prefix on a custom host would name a different host.
  if (!endpoint().overridden && dns_safe(bucket)) {
    r.host_prefix = bucket + ".";
    r.path = "/" + net::url_encode_path(key);
  } else {
    r.path = "/" + net::url_encode(bucket) + (key.empty() ? "" : "/" + net::url_encode_path(key));
  }
  return r;
}

ErrorInfo S3RestClient::parse_error(const net::HttpResponse& response) const {
  return parse_xml_error(response.body);
}

S3Client::S3Client(std::shared_ptr<Session> session) : client_(std::move(session)) {}

// Each option is sent only when it is set, so a default ListBucketsOptions asks for the service's
// first page at its default size.
ListBucketsPage S3Client::list_buckets(const ListBucketsOptions& options) {
  ServiceRequest r = client_.request("GET", "");
  if (options.max_buckets) r.query.emplace_back("max-buckets", std::to_string(*options.max_buckets));
  if (!options.continuation_token.empty())
    r.query.emplace_back("continuation-token", options.continuation_token);
  net::HttpResponse response = client_.call("ListBuckets", std::move(r));
  auto doc = parse_xml(response.body, "s3 ListBuckets");
  ListBucketsPage page;
  for (pugi::xml_node b : xml::list(doc->document_element(), "Buckets", "Bucket")) {
    page.buckets.push_back(
        {xml::text(b, "Name"), xml::text(b, "CreationDate"), xml::text(b, "BucketRegion")});
  }
  page.continuation_token = xml::text(doc->document_element(), "ContinuationToken");
  return page;
}

// At least one page is always requested. The loop ends on the first page whose continuation token
// is empty.
std::vector<Bucket> S3Client::list_buckets() {
  std::vector<Bucket> all;
  ListBucketsOptions options;
  do {
    ListBucketsPage page = list_buckets(options);
    for (Bucket& b : page.buckets) all.push_back(std::move(b));
    options.continuation_token = page.continuation_token;
  } while (!options.continuation_token.empty());
  return all;
}

namespace {

// GET /{bucket}?{flag} and its parsed answer.
std::shared_ptr<pugi::xml_document> bucket_subresource(S3RestClient& client, const std::string& bucket,
                                                       const char* flag, const char* operation) {
  // The flag is added with an empty value, so the query names only the subresource, for example
  // "location" for GetBucketLocation.
  ServiceRequest r = client.request("GET", bucket);
  r.query.emplace_back(flag, "");
  net::HttpResponse response = client.call(operation, std::move(r));
  return parse_xml(response.body, std::string("s3 ") + operation);
}

}  // namespace

// The root element's own text is the constraint. An empty constraint means us-east-1, and "EU"
// maps to eu-west-1; any other value is returned as sent, for example "ap-south-1".
std::string S3Client::get_bucket_location(const std::string& bucket) {
  auto doc = bucket_subresource(client_, bucket, "location", "GetBucketLocation");
  std::string constraint = doc->document_element().child_value();
  if (constraint.empty()) return "us-east-1";
  if (constraint == "EU") return "eu-west-1";
  return constraint;
}

BucketVersioning S3Client::get_bucket_versioning(const std::string& bucket) {
  auto doc = bucket_subresource(client_, bucket, "versioning", "GetBucketVersioning");
  pugi::xml_node root = doc->document_element();
  return {xml::text(root, "Status"), xml::text(root, "MfaDelete")};
}

// Only NoSuchPublicAccessBlockConfiguration becomes nullopt; every other service error propagates.
std::optional<PublicAccessBlock> S3Client::get_public_access_block(const std::string& bucket) {
  std::shared_ptr<pugi::xml_document> doc;
  try {
    doc = bucket_subresource(client_, bucket, "publicAccessBlock", "GetPublicAccessBlock");
  } catch (const ServiceError& e) {
    if (e.code() == "NoSuchPublicAccessBlockConfiguration") return std::nullopt;
    throw;
  }
  pugi::xml_node root = doc->document_element();
  // The comparison ignores case, so "TRUE" counts as set, while a missing element or any other
  // text counts as false.
  auto setting = [&](const char* name) { return text::lower(xml::text(root, name)) == "true"; };
  return PublicAccessBlock{setting("BlockPublicAcls"), setting("IgnorePublicAcls"),
                           setting("BlockPublicPolicy"), setting("RestrictPublicBuckets")};
}

// Only the code NoSuchBucketPolicy becomes nullopt. The root element is checked by name before
// IsPublic is read, and IsPublic is compared case-insensitively against "true".
std::optional<bool> S3Client::get_bucket_policy_status(const std::string& bucket) {
  std::shared_ptr<pugi::xml_document> doc;
  try {
    doc = bucket_subresource(client_, bucket, "policyStatus", "GetBucketPolicyStatus");
  } catch (const ServiceError& e) {
    if (e.code() == "NoSuchBucketPolicy") return std::nullopt;
    throw;
  }
  pugi::xml_node root = doc->document_element();
  // An endpoint that does not know the call may answer with something else (an object listing);
  // that is no statement about the policy.
  if (std::string_view(root.name()) != "PolicyStatus")
    throw Error("Unexpected answer to s3 GetBucketPolicyStatus", ErrorKind::parse);
  return text::lower(xml::text(root, "IsPublic")) == "true";
}

// The body is returned as raw text without XML parsing, because the policy arrives as a JSON
// document.
std::optional<std::string> S3Client::get_bucket_policy(const std::string& bucket) {
  ServiceRequest r = client_.request("GET", bucket);
  r.query.emplace_back("policy", "");
  try {
    return client_.call("GetBucketPolicy", std::move(r)).body;
  } catch (const ServiceError& e) {
    if (e.code() == "NoSuchBucketPolicy") return std::nullopt;
    throw;
  }
}

// NoSuchTagSet returns an empty list, so a bucket without tags looks the same as one with an empty
// tag set.
std::vector<std::pair<std::string, std::string>> S3Client::get_bucket_tagging(const std::string& bucket) {
  std::shared_ptr<pugi::xml_document> doc;
  try {
    doc = bucket_subresource(client_, bucket, "tagging", "GetBucketTagging");
  } catch (const ServiceError& e) {
    if (e.code() == "NoSuchTagSet") return {};
    throw;
  }
  std::vector<std::pair<std::string, std::string>> tags;
  for (pugi::xml_node t : xml::list(doc->document_element(), "TagSet", "Tag"))
    tags.emplace_back(xml::text(t, "Key"), xml::text(t, "Value"));
  return tags;
}

// The grantee type comes from the xsi:type attribute. The identifier is taken from ID, else URI,
// else EmailAddress, and is left empty if none of them is present.
BucketAcl S3Client::get_bucket_acl(const std::string& bucket) {
  auto doc = bucket_subresource(client_, bucket, "acl", "GetBucketAcl");
  pugi::xml_node root = doc->document_element();
  BucketAcl acl;
  acl.owner_id = xml::text(xml::child(root, "Owner"), "ID");
  for (pugi::xml_node g : xml::list(root, "AccessControlList", "Grant")) {
    pugi::xml_node grantee = xml::child(g, "Grantee");
    std::string type = grantee.attribute("xsi:type").value();
    std::string id = xml::text(grantee, "ID");
    if (id.empty()) id = xml::text(grantee, "URI");
    if (id.empty()) id = xml::text(grantee, "EmailAddress");
    acl.grants.push_back({type, id, xml::text(g, "Permission")});
  }
  return acl;
}

// The region header is optional; when it is absent the region is an empty string. Service errors
// are renamed by status, and rethrow_head never returns, so no return is needed after it.
HeadBucketResult S3Client::head_bucket(const std::string& bucket) {
  try {
    net::HttpResponse response = client_.call("HeadBucket", client_.request("HEAD", bucket));
    auto it = response.headers.find("x-amz-bucket-region");
    return {it == response.headers.end() ? "" : it->second};
  } catch (const ServiceError& e) {
    rethrow_head(e, "HeadBucket", "NoSuchBucket");
  }
}

// Outside us-east-1 the body names the client's region as the location constraint. The region text
// is inserted into the XML as it stands.
void S3Client::create_bucket(const std::string& bucket) {
  ServiceRequest r = client_.request("PUT", bucket);
  // us-east-1 is the one region that takes no location constraint.
  if (client_.region() != "us-east-1") {
    r.headers.emplace_back("Content-Type", "application/xml");
    r.body =
        "<CreateBucketConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><LocationConstraint>" +
        client_.region() + "</LocationConstraint></CreateBucketConfiguration>";
  }
  client_.call("CreateBucket", std::move(r));
}

// No error code is caught here, so an unencrypted bucket surfaces as the service's error. Each
// Rule element yields one entry, and a rule without a default-encryption block gives empty
// algorithm and key fields.
BucketEncryption S3Client::get_bucket_encryption(const std::string& bucket) {
  ServiceRequest r = client_.request("GET", bucket);
  r.query.emplace_back("encryption", "");
  net::HttpResponse response = client_.call("GetBucketEncryption", std::move(r));
  auto doc = parse_xml(response.body, "s3 GetBucketEncryption");
  BucketEncryption encryption;
  for (pugi::xml_node rule : xml::children(doc->document_element(), "Rule")) {
    pugi::xml_node by_default = xml::child(rule, "ApplyServerSideEncryptionByDefault");
    encryption.rules.push_back({xml::text(by_default, "SSEAlgorithm"),
                                xml::text(by_default, "KMSMasterKeyID"),
                                xml::boolean(rule, "BucketKeyEnabled")});
  }
  return encryption;
}

// URL encoding of keys is always requested. Each other option is added only when it is set, so an
// empty prefix or delimiter is simply left off the query.
ListObjectsPage S3Client::list_objects_v2(const ListObjectsOptions& options) {
  ServiceRequest r = client_.request("GET", options.bucket);
  r.query.emplace_back("list-type", "2");
  r.query.emplace_back("encoding-type", "url");
  if (!options.prefix.empty()) r.query.emplace_back("prefix", options.prefix);
  if (!options.delimiter.empty()) r.query.emplace_back("delimiter", options.delimiter);
  if (options.max_keys) r.query.emplace_back("max-keys", std::to_string(*options.max_keys));
  if (!options.continuation_token.empty())
    r.query.emplace_back("continuation-token", options.continuation_token);
  if (!options.start_after.empty()) r.query.emplace_back("start-after", options.start_after);
  net::HttpResponse response = client_.call("ListObjectsV2", std::move(r));
  auto doc = parse_xml(response.body, "s3 ListObjectsV2");
  pugi::xml_node root = doc->document_element();
  // Keys are decoded only when the answer echoes EncodingType "url"; an endpoint that ignores the
  // request returns raw keys, and those are kept as they are.
  bool encoded = xml::text(root, "EncodingType") == "url";
  auto decode = [&](const std::string& s) { return encoded ? decode_plus(s) : s; };
  ListObjectsPage page;
  for (pugi::xml_node c : xml::children(root, "Contents")) {
    // A missing Size element is read as 0.
    page.objects.push_back({decode(xml::text(c, "Key")), xml::optional_integer(c, "Size").value_or(0),
                            xml::text(c, "LastModified"), xml::text(c, "ETag"),
                            xml::text(c, "StorageClass")});
  }
  for (pugi::xml_node p : xml::children(root, "CommonPrefixes"))
    page.common_prefixes.push_back(decode(xml::text(p, "Prefix")));
  page.is_truncated = xml::boolean(root, "IsTruncated");
  page.next_continuation_token = xml::text(root, "NextContinuationToken");
  // When KeyCount is absent, the count falls back to the number of Contents entries parsed from
  // this page.
  page.key_count =
      xml::optional_integer(root, "KeyCount").value_or(static_cast<long long>(page.objects.size()));
  return page;
}

// Only the continuation token is carried between pages; the prefix and page size stay the same on
// every call.
std::vector<ObjectSummary> S3Client::list_all_objects(const std::string& bucket, const std::string& prefix,
                                                      std::optional<int> page_size) {
  std::vector<ObjectSummary> all;
  ListObjectsOptions options{.bucket = bucket, .prefix = prefix, .max_keys = page_size};
  while (true) {
    ListObjectsPage page = list_objects_v2(options);
    for (ObjectSummary& o : page.objects) all.push_back(std::move(o));
    // Either a page that is not truncated or an empty next token ends the loop, so a truncated
    // page that comes without a token also stops it.
    if (!page.is_truncated || page.next_continuation_token.empty()) return all;
    options.continuation_token = page.next_continuation_token;
  }
}

// The body is moved into the result after read_info has read the headers, so it is not copied.
S3Object S3Client::get_object(const std::string& bucket, const std::string& key) {
  net::HttpResponse response = client_.call("GetObject", client_.request("GET", bucket, key));
  return {read_info(response), std::move(response.body)};
}

// The response is handed to body_sink, so the returned ObjectInfo carries only the header fields.
ObjectInfo S3Client::get_object(const std::string& bucket, const std::string& key,
                                const std::function<void(std::string_view)>& sink) {
  ServiceRequest r = client_.request("GET", bucket, key);
  r.body_sink = sink;
  return read_info(client_.call("GetObject", std::move(r)));
}

// Service errors are renamed by status, with a 404 becoming NoSuchKey.
ObjectInfo S3Client::head_object(const std::string& bucket, const std::string& key) {
  try {
    return read_info(client_.call("HeadObject", client_.request("HEAD", bucket, key)));
  } catch (const ServiceError& e) {
    rethrow_head(e, "HeadObject", "NoSuchKey");
  }
}

// Each metadata entry becomes an "x-amz-meta-" header. Content type and encryption headers are
// sent only when set, and the ETag header is returned, or an empty string when the answer has
// none.
std::string S3Client::put_object(const PutObjectRequest& request) {
  ServiceRequest r = client_.request("PUT", request.bucket, request.key);
  if (!request.content_type.empty()) r.headers.emplace_back("Content-Type", request.content_type);
  for (const auto& [name, value] : request.metadata) r.headers.emplace_back("x-amz-meta-" + name, value);
  if (!request.server_side_encryption.empty()) {
    r.headers.emplace_back("x-amz-server-side-encryption", request.server_side_encryption);
  }
  if (!request.sse_kms_key_id.empty()) {
    r.headers.emplace_back("x-amz-server-side-encryption-aws-kms-key-id", request.sse_kms_key_id);
  }
  r.body = request.body;
  net::HttpResponse response = client_.call("PutObject", std::move(r));
  auto it = response.headers.find("etag");
  return it == response.headers.end() ? "" : it->second;
}

void S3Client::delete_object(const std::string& bucket, const std::string& key) {
  client_.call("DeleteObject", client_.request("DELETE", bucket, key));
}

// Expiry is checked first: 1 to 604800 seconds (7 days), so 0 or 604801 throws. Credentials are
// fetched before the URL is built, and the URL is signed for the endpoint's signing region and the
// S3 signing name at the session's current time.
std::string S3Client::presign_get_object(const std::string& bucket, const std::string& key,
                                         std::chrono::seconds expires) {
  if (expires.count() < 1 || expires.count() > 604800) {
    throw InvalidValueError("Presigned URL expiry must be between 1 and 604800 seconds");
  }
  Credentials credentials = client_.session().credentials();
  std::string url = client_.url_for(client_.request("GET", bucket, key));
  return presign_url(
      "GET", url, credentials,
      {client_.endpoint().signing_region, services::s3().signing_name, client_.session().now(), true},
      expires);
}

}  // namespace orvane::aws
