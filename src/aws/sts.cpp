/*
 * Asks STS whom the session's credentials belong to and reads Account, Arn and UserId from the XML
 * result.
 */
#include "aws/sts.h"

namespace orvane::aws {

StsClient::StsClient(std::shared_ptr<Session> session)
    : client_(std::move(session), services::sts(), false) {}

CallerIdentity StsClient::get_caller_identity() {
  XmlResult r = client_.call("GetCallerIdentity");
  return {xml::text(r.node, "Account"), xml::text(r.node, "Arn"), xml::text(r.node, "UserId")};
}

}  // namespace orvane::aws
