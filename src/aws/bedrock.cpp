/*
 * Invokes a Bedrock Runtime model by posting the caller's own request document to
 * /model/{id}/invoke through a REST JSON client bound to the bedrock-runtime service. The answer's
 * body is returned as sent, paired with its content type.
 */
#include "aws/bedrock.h"

namespace orvane::aws {

BedrockRuntimeClient::BedrockRuntimeClient(std::shared_ptr<Session> session)
    : client_(std::move(session), services::bedrock_runtime()) {}

InvokeModelResult BedrockRuntimeClient::invoke_model(const std::string& model_id, const std::string& body,
                                                     const std::string& content_type,
                                                     const std::string& accept) {
  // Model ids hold ":" (e.g. "...-v1:0"), which travels percent-encoded in the path.
  ServiceRequest request{.method = "POST",
                         .path = "/model/" + net::url_encode(model_id) + "/invoke",
                         .headers = {{"Content-Type", content_type}, {"Accept", accept}},
                         .body = body};
  net::HttpResponse response = client_.call_raw("InvokeModel", std::move(request));
  // The lookup uses the lower-case key, so the result's content type is empty whenever no header
  // is stored under that exact name.
  auto type = response.headers.find("content-type");
  return {response.body, type == response.headers.end() ? "" : type->second};
}

}  // namespace orvane::aws
