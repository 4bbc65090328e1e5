#pragma once
/// Amazon S3 (REST-XML protocol): buckets, objects and presigned download URLs.
#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "aws/protocols.h"

namespace orvane::aws {

struct Bucket {
  std::string name;
  std::string creation_date;  ///< ISO 8601 as sent, e.g. "2024-03-01T09:15:00.000Z"
  std::string bucket_region;  ///< when the service names it (not every endpoint does)
};

struct ListBucketsOptions {
  std::optional<int> max_buckets{};
  std::string continuation_token{};
};

struct ListBucketsPage {
  std::vector<Bucket> buckets;
  std::string continuation_token;  ///< empty on the last page
};

/// GetBucketVersioning: "Enabled", "Suspended", or "" for a bucket that never had versioning.
struct BucketVersioning {
  std::string status;
  std::string mfa_delete;
};

struct PublicAccessBlock {
  bool block_public_acls = false;
  bool ignore_public_acls = false;
  bool block_public_policy = false;
  bool restrict_public_buckets = false;
};

/// One grant of a bucket ACL.
struct Grant {
  std::string grantee_type;  ///< CanonicalUser, Group, AmazonCustomerByEmail
  std::string grantee_id;    ///< canonical id, or the group URI
  std::string permission;    ///< FULL_CONTROL, READ, WRITE, READ_ACP, WRITE_ACP
};

struct BucketAcl {
  std::string owner_id;
  std::vector<Grant> grants;
};

struct HeadBucketResult {
  std::string region;  ///< x-amz-bucket-region, when the service names it
};

struct EncryptionRule {
  std::string sse_algorithm;  ///< "AES256", "aws:kms", ...
  std::string kms_master_key_id;
  bool bucket_key_enabled = false;
};

struct BucketEncryption {
  std::vector<EncryptionRule> rules;
};

struct ObjectSummary {
  std::string key;
  long long size = 0;
  std::string last_modified;  ///< ISO 8601 as sent
  std::string etag;
  std::string storage_class;
};

struct ListObjectsOptions {
  std::string bucket;
  std::string prefix{};
  std::string delimiter{};
  std::optional<int> max_keys{};
  std::string continuation_token{};
  std::string start_after{};
};

struct ListObjectsPage {
  std::vector<ObjectSummary> objects;
  std::vector<std::string> common_prefixes;
  bool is_truncated = false;
  std::string next_continuation_token;
  long long key_count = 0;
};

/// What GetObject and HeadObject say about an object.
struct ObjectInfo {
  long long content_length = -1;
  std::string content_type;
  std::string etag;
  std::string last_modified;                    ///< HTTP date as sent
  std::map<std::string, std::string> metadata;  ///< x-amz-meta-* without the prefix
  std::string server_side_encryption;           ///< "AES256", "aws:kms", ... as stored
  std::string sse_kms_key_id;                   ///< the KMS key of an aws:kms object
};

struct S3Object {
  ObjectInfo info;
  std::string body;
};

struct PutObjectRequest {
  std::string bucket;
  std::string key;
  std::string body;
  std::string content_type{};
  std::map<std::string, std::string> metadata{};
  std::string server_side_encryption{};  ///< e.g. "AES256"; empty lets the bucket default apply
  std::string sse_kms_key_id{};          ///< with "aws:kms": the key to encrypt with
};

/// The REST-XML call layer for S3: bucket addressing (virtual-hosted on AWS, path-style with an
/// endpoint override or a name that is not DNS-safe) and S3 error answers.
class S3RestClient : public ServiceClient {
 public:
  S3RestClient(std::shared_ptr<Session> session);
  /// A request for `bucket` (may be empty for the service itself) and object `key` (may be empty).
  ServiceRequest request(const std::string& method, const std::string& bucket,
                         const std::string& key = "") const;
  /// Sends and returns the 2xx answer.
  net::HttpResponse call(const std::string& operation, ServiceRequest request) {
    return send(std::move(request), operation);
  }

 protected:
  ErrorInfo parse_error(const net::HttpResponse& response) const override;
  bool s3_signing() const override { return true; }
};

class S3Client {
 public:
  explicit S3Client(std::shared_ptr<Session> session);

  /// One page of ListBuckets (all regions).
  ListBucketsPage list_buckets(const ListBucketsOptions& options);
  /// Every bucket of every page.
  std::vector<Bucket> list_buckets();
  /// GetBucketLocation as a region name ("us-east-1" for the empty constraint, "eu-west-1" for "EU").
  std::string get_bucket_location(const std::string& bucket);
  BucketVersioning get_bucket_versioning(const std::string& bucket);
  /// GetPublicAccessBlock; nullopt when the bucket has none (NoSuchPublicAccessBlockConfiguration).
  std::optional<PublicAccessBlock> get_public_access_block(const std::string& bucket);
  /// GetBucketPolicyStatus's IsPublic; nullopt when the bucket has no policy (NoSuchBucketPolicy).
  std::optional<bool> get_bucket_policy_status(const std::string& bucket);
  /// GetBucketPolicy's JSON text; nullopt when the bucket has no policy.
  std::optional<std::string> get_bucket_policy(const std::string& bucket);
  /// GetBucketTagging as key, value; empty when the bucket has no tags (NoSuchTagSet).
  std::vector<std::pair<std::string, std::string>> get_bucket_tagging(const std::string& bucket);
  BucketAcl get_bucket_acl(const std::string& bucket);
  /// HeadBucket; a missing bucket is ServiceError NoSuchBucket (404), a forbidden one
  /// AccessDenied (403).
  HeadBucketResult head_bucket(const std::string& bucket);
  /// CreateBucket in the client's region.
  void create_bucket(const std::string& bucket);
  /// GetBucketEncryption; an unencrypted bucket is ServiceError
  /// ServerSideEncryptionConfigurationNotFoundError.
  BucketEncryption get_bucket_encryption(const std::string& bucket);
  /// One page of ListObjectsV2.
  ListObjectsPage list_objects_v2(const ListObjectsOptions& options);
  /// Every object under `prefix`, all pages (`page_size` keys per call; service default when absent).
  std::vector<ObjectSummary> list_all_objects(const std::string& bucket, const std::string& prefix = "",
                                              std::optional<int> page_size = std::nullopt);
  /// GetObject into memory.
  S3Object get_object(const std::string& bucket, const std::string& key);
  /// GetObject streamed: the body goes to `sink` piece by piece.
  ObjectInfo get_object(const std::string& bucket, const std::string& key,
                        const std::function<void(std::string_view)>& sink);
  /// HeadObject; a missing key is ServiceError NoSuchKey (404).
  ObjectInfo head_object(const std::string& bucket, const std::string& key);
  /// PutObject; returns the ETag.
  std::string put_object(const PutObjectRequest& request);
  void delete_object(const std::string& bucket, const std::string& key);
  /// A presigned GetObject URL valid for `expires` (at most 604800 s, 7 days).
  std::string presign_get_object(const std::string& bucket, const std::string& key,
                                 std::chrono::seconds expires = std::chrono::seconds(3600));

  S3RestClient& raw() { return client_; }

 private:
  S3RestClient client_;
};

}  // namespace orvane::aws
