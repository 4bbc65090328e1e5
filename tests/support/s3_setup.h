#pragma once
/// Bucket settings that tests give their buckets before running a command against them.
#include <string>

#include "aws/s3.h"

namespace orvane::testing {

/// Default encryption of `bucket` with SSE-KMS under `key` (an id, ARN or alias).
inline void put_kms_encryption(aws::S3Client& s3, const std::string& bucket, const std::string& key) {
  aws::ServiceRequest put = s3.raw().request("PUT", bucket);
  put.query.emplace_back("encryption", "");
  put.body =
      "<ServerSideEncryptionConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Rule>"
      "<ApplyServerSideEncryptionByDefault><SSEAlgorithm>aws:kms</SSEAlgorithm><KMSMasterKeyID>" +
      key +
      "</KMSMasterKeyID></ApplyServerSideEncryptionByDefault></Rule></ServerSideEncryptionConfiguration>";
  s3.raw().call("PutBucketEncryption", put);
}

}  // namespace orvane::testing
