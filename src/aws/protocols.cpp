/*
 * Implements request building and error reading for three AWS wire protocols on top of
 * ServiceClient::send. QueryClient form-encodes Action, Version and the caller's parameters into a
 * POST body and parses the XML answer. JsonClient posts a JSON object with an X-Amz-Target header.
 * RestJsonClient sends an optional JSON body to a method and path chosen per operation. Each
 * client's parse_error override routes failed responses to parse_xml_error or parse_json_error,
 * which reduce an error answer to a code and message.
 */
#include "aws/protocols.h"

#include "core/error.h"

namespace orvane::aws {

// Numbering is 1-based: values {"a","b"} under "InstanceId" append InstanceId.1=a and
// InstanceId.2=b; an empty vector adds nothing.
void add_ec2_list(QueryParams& params, const std::string& name, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < values.size(); ++i)
    params.emplace_back(name + "." + std::to_string(i + 1), values[i]);
}

void add_member_list(QueryParams& params, const std::string& name, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    params.emplace_back(name + ".member." + std::to_string(i + 1), values[i]);
  }
}

// Each filter gets its own 1-based index and its values a nested one: a second filter with values
// x and y produces Filter.2.Name, Filter.2.Value.1=x and Filter.2.Value.2=y.
void add_filters(QueryParams& params, const std::vector<Filter>& filters) {
  for (std::size_t i = 0; i < filters.size(); ++i) {
    std::string prefix = "Filter." + std::to_string(i + 1);
    params.emplace_back(prefix + ".Name", filters[i].name);
    add_ec2_list(params, prefix + ".Value", filters[i].values);
  }
}

namespace {

// Names and values are both URL-encoded and joined with '&' in the given order; an empty list
// yields an empty body.
std::string form_encode(const QueryParams& params) {
  std::string body;
  for (const auto& [name, value] : params) {
    if (!body.empty()) body += '&';
    body += net::url_encode(name) + "=" + net::url_encode(value);
  }
  return body;
}

// Depth-first search for the first element named Error that has a Code child, so errors at the top
// level and errors nested under wrapper elements are both found. Non-element nodes are skipped,
// and a null node is returned when no match exists.
pugi::xml_node find_error(pugi::xml_node node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (std::string_view(c.name()) == "Error" && xml::child(c, "Code")) return c;
    if (pugi::xml_node found = find_error(c)) return found;
  }
  return {};
}

// "aws.protocoljson#ResourceNotFoundException:http://..." -> "ResourceNotFoundException"
std::string bare_code(std::string code) {
  // The colon is cut first so a '#' in the trailing part cannot affect the namespace strip; a code
  // with neither character comes back unchanged.
  if (auto colon = code.find(':'); colon != std::string::npos) code.erase(colon);
  if (auto hash = code.rfind('#'); hash != std::string::npos) code.erase(0, hash + 1);
  return code;
}

}  // namespace

ErrorInfo parse_xml_error(const std::string& body) {
  if (body.empty()) return {};
  pugi::xml_document doc;
  // A body that is not XML keeps its first 200 characters as the message, with no code.
  if (!doc.load_buffer(body.data(), body.size())) return {"", body.substr(0, 200)};
  pugi::xml_node error = find_error(doc);
  if (!error) return {};
  return {xml::text(error, "Code"), xml::text(error, "Message")};
}

// The X-Amzn-ErrorType header takes precedence, and body keys fill the code only when the header
// was absent. Within each key list the first string-valued key wins. An empty body is parsed as {}
// and yields neither code nor message, while unparseable text becomes a message of at most 200
// characters.
ErrorInfo parse_json_error(const net::HttpResponse& response) {
  ErrorInfo info;
  if (auto it = response.headers.find("x-amzn-errortype"); it != response.headers.end()) {
    info.code = bare_code(it->second);
  }
  const Json doc = parse_json_or_discarded(response.body.empty() ? "{}" : response.body);
  if (doc.is_discarded()) {
    info.message = response.body.substr(0, 200);
  } else if (doc.is_object()) {
    for (const char* key : {"__type", "code", "Code"}) {
      if (info.code.empty() && doc.contains(key) && doc[key].is_string()) info.code = bare_code(doc[key]);
    }
    for (const char* key : {"message", "Message", "errorMessage"}) {
      if (info.message.empty() && doc.contains(key) && doc[key].is_string()) info.message = doc[key];
    }
  }
  return info;
}

QueryClient::QueryClient(std::shared_ptr<Session> session, const ServiceInfo& service, bool ec2_dialect)
    : ServiceClient(std::move(session), service), ec2_(ec2_dialect) {}

XmlResult QueryClient::call(const std::string& action, const QueryParams& params) {
  // Action and Version go first, then the caller's parameters in their given order.
  QueryParams all{{"Action", action}, {"Version", service().api_version}};
  all.insert(all.end(), params.begin(), params.end());
  ServiceRequest request{.method = "POST",
                         .path = "/",
                         .headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
                         .body = form_encode(all)};
  net::HttpResponse response = send(std::move(request), action);
  XmlResult result{parse_xml(response.body, service().id + " " + action), {}};
  pugi::xml_node root = result.document->document_element();
  // In the query dialect the data sits under <ActionResult>, e.g. <ListUsersResult> for ListUsers.
  // EC2 answers place it directly under the root, and a query answer without the wrapper also
  // falls back to the root.
  if (ec2_) {
    result.node = root;
  } else {
    pugi::xml_node wrapped = xml::child(root, action + "Result");
    result.node = wrapped ? wrapped : root;
  }
  return result;
}

ErrorInfo QueryClient::parse_error(const net::HttpResponse& response) const {
  return parse_xml_error(response.body);
}

JsonClient::JsonClient(std::shared_ptr<Session> session, const ServiceInfo& service,
                       std::string target_prefix, std::string json_version)
    : ServiceClient(std::move(session), service),
      target_prefix_(std::move(target_prefix)),
      content_type_("application/x-amz-json-" + json_version) {}

Json JsonClient::call(const std::string& operation, const Json& input) {
  // A null input is sent as the empty object {} rather than the text null.
  ServiceRequest request{
      .method = "POST",
      .path = "/",
      .headers = {{"Content-Type", content_type_}, {"X-Amz-Target", target_prefix_ + "." + operation}},
      .body = input.is_null() ? "{}" : input.dump()};
  net::HttpResponse response = send(std::move(request), operation);
  // An empty answer becomes an empty object, so callers always receive an object.
  return response.body.empty() ? Json::object() : response.json();
}

ErrorInfo JsonClient::parse_error(const net::HttpResponse& response) const {
  return parse_json_error(response);
}

Json RestJsonClient::call(const std::string& operation, const std::string& method, const std::string& path,
                          const Json& body, std::vector<std::pair<std::string, std::string>> query) {
  ServiceRequest request{.method = method, .path = path, .query = std::move(query)};
  // Only a non-null body sets Content-Type and a payload, so bodiless calls go out with neither.
  if (!body.is_null()) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body.dump();
  }
  net::HttpResponse response = send(std::move(request), operation);
  return response.body.empty() ? Json::object() : response.json();
}

ErrorInfo RestJsonClient::parse_error(const net::HttpResponse& response) const {
  return parse_json_error(response);
}

}  // namespace orvane::aws
