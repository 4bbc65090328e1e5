/*
 * Turns each service of a mosaic plan into a runnable project under `output_/<slug>/`. The
 * constructor checks the framework and computes the slugs once. `craft_service` parses the
 * service's endpoints into framework-syntax routes, builds each source file as a string and saves
 * it through `write`. `write_docker_files`, `write_iac` and `write_ci` are independent loops that
 * pair `slugs_[i]` with `plan_.zelkorae[i]` by position. Before plan text reaches generated code,
 * it passes through `quoted`, `identifier`, `literal` or an escape helper.
 * `framework_from_analysis` chooses the default framework from an analysis document that sits
 * beside the plan.
 */
#include "zelkora/generators/scaffold_generator.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "core/error.h"
#include "core/escape.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/text.h"
#include "core/yaml.h"
#include "terraform/ecs_blocks.h"
#include "terraform/hcl_writer.h"
#include "zelkora/generators/naming.h"

namespace orvane::zelkora {
namespace {

// A JSON string literal with every non-ASCII character escaped is also a valid string literal in
// Python, JavaScript and Java, which keeps plan text inert in generated code.
std::string quoted(const std::string& s) { return Json(s).dump(-1, ' ', true); }

// Keeps only alphanumerics and underscores, then prefixes "p_" when the result is empty or starts
// with a digit, so it can be a parameter name in Python, JavaScript and Java. For example "2nd-id"
// becomes "2ndid" and then "p_2ndid", and "" becomes "p_".
std::string identifier(std::string_view raw) {
  std::string out;
  for (char c : raw)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') out += c;
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out.front()))) out = "p_" + out;
  return out;
}

// Keeps only the characters - . _ ~ and alphanumerics, so "v1%20x" becomes "v120x". The result can
// be empty; parse_route drops such segments.
std::string literal(std::string_view raw) {
  std::string out;
  for (char c : raw)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') out += c;
  return out;
}

// One route of a service, rendered in the framework's own path syntax.
struct Route {
  std::string path;                     // framework syntax
  std::vector<std::string> parameters;  // identifiers, in path order
};

// Starts every segment with "/" and writes parameters as <id> for Flask, :id for Express, or {id}
// otherwise (FastAPI and Spring share that form). For example the segments users and parameter id
// become "/users/:id" for Express. Parameter names are collected in order so the handlers can
// declare matching arguments.
Route render_route(const std::vector<RouteSegment>& segments, const std::string& framework) {
  Route route;
  for (const auto& segment : segments) {
    route.path += "/";
    if (!segment.parameter) {
      route.path += segment.text;
      continue;
    }
    route.parameters.push_back(segment.text);
    if (framework == "flask") {
      route.path += "<" + segment.text + ">";
    } else if (framework == "express") {
      route.path += ":" + segment.text;
    } else {
      route.path += "{" + segment.text + "}";
    }
  }
  // No segments, for example from the endpoint "/" or from pieces that lost every character, gives
  // an empty path, which becomes the root route.
  if (route.path.empty()) route.path = "/";
  return route;
}

// The service's endpoints as distinct routes, the health route excluded (every scaffold has it).
std::vector<Route> routes_of(const ServiceBoundary& service, const std::string& framework) {
  std::vector<Route> routes;
  // The set is seeded with "/health" so an endpoint rendering to it does not clash with the
  // generated health handler. Duplicates are detected after rendering, so for FastAPI
  // "/users/<int:id>" and "/users/{id}" both become "/users/{id}" and only the first is kept.
  std::set<std::string> seen{"/health"};
  for (const auto& endpoint : service.api_endpoints) {
    Route route = render_route(parse_route(endpoint), framework);
    if (seen.insert(route.path).second) routes.push_back(std::move(route));
  }
  return routes;
}

// Numbers the handlers endpoint_1, endpoint_2 … in route order. Each path parameter becomes a
// `str` argument of the same name, which is how FastAPI binds placeholders. Every stub accepts
// five methods and answers 501 with its route.
std::string fastapi_main(const ServiceBoundary& service, const std::vector<Route>& routes) {
  std::ostringstream py;
  py << "\"\"\"HTTP entry point of the service.\"\"\"\n"
     << "from fastapi import FastAPI\n"
     << "from fastapi.responses import JSONResponse\n\n"
     << "SERVICE_NAME = " << quoted(service.name) << "\n\n"
     << "app = FastAPI(title=SERVICE_NAME)\n\n\n"
     << "@app.get(\"/health\")\n"
     << "def health():\n"
     << "    return {\"status\": \"ok\", \"service\": SERVICE_NAME}\n";
  for (std::size_t i = 0; i < routes.size(); ++i) {
    std::vector<std::string> args;
    for (const auto& p : routes[i].parameters) args.push_back(p + ": str");
    py << "\n\n@app.api_route(" << quoted(routes[i].path)
       << ", methods=[\"GET\", \"POST\", \"PUT\", \"PATCH\", \"DELETE\"])\n"
       << "def endpoint_" << i + 1 << "(" << text::join(args, ", ") << "):\n"
       << "    # Taken over from the monolith; implement before routing traffic here.\n"
       << "    return JSONResponse(status_code=501, content={\"detail\": \"Not implemented\", \"route\": "
       << quoted(routes[i].path) << "})\n";
  }
  // Running the module directly starts uvicorn on $PORT, or on kServicePort when PORT is unset;
  // the Dockerfile's CMD depends on this block.
  py << "\n\nif __name__ == \"__main__\":\n"
     << "    import os\n\n"
     << "    import uvicorn\n\n"
     << "    uvicorn.run(app, host=\"0.0.0.0\", port=int(os.environ.get(\"PORT\", \"" << kServicePort
     << "\")))\n";
  return py.str();
}

// Flask passes path parameters as keyword arguments named after the <name> placeholders, so the
// arguments are left unannotated. Each stub returns a (body, 501) tuple.
std::string flask_main(const ServiceBoundary& service, const std::vector<Route>& routes) {
  std::ostringstream py;
  py << "\"\"\"HTTP entry point of the service.\"\"\"\n"
     << "import os\n\n"
     << "from flask import Flask, jsonify\n\n"
     << "SERVICE_NAME = " << quoted(service.name) << "\n\n"
     << "app = Flask(__name__)\n\n\n"
     << "@app.get(\"/health\")\n"
     << "def health():\n"
     << "    return jsonify(status=\"ok\", service=SERVICE_NAME)\n";
  for (std::size_t i = 0; i < routes.size(); ++i) {
    py << "\n\n@app.route(" << quoted(routes[i].path)
       << ", methods=[\"GET\", \"POST\", \"PUT\", \"PATCH\", \"DELETE\"])\n"
       << "def endpoint_" << i + 1 << "(" << text::join(routes[i].parameters, ", ") << "):\n"
       << "    # Taken over from the monolith; implement before routing traffic here.\n"
       << "    return jsonify(detail=\"Not implemented\", route=" << quoted(routes[i].path) << "), 501\n";
  }
  py << "\n\nif __name__ == \"__main__\":\n"
     << "    app.run(host=\"0.0.0.0\", port=int(os.environ.get(\"PORT\", \"" << kServicePort << "\")))\n";
  return py.str();
}

// Imports from app.main, so it needs the `app` and `tests` packages that craft_service creates
// with empty __init__.py files. Any framework other than fastapi gets the Flask test client, so it
// is called only for the two Python frameworks.
std::string python_test(const std::string& framework) {
  std::ostringstream py;
  py << "from app.main import SERVICE_NAME, app\n\n";
  if (framework == "fastapi") {
    py << "from fastapi.testclient import TestClient\n\n\n"
       << "def test_health():\n"
       << "    response = TestClient(app).get(\"/health\")\n"
       << "    assert response.status_code == 200\n"
       << "    assert response.json() == {\"status\": \"ok\", \"service\": SERVICE_NAME}\n";
  } else {
    py << "\n"
       << "def test_health():\n"
       << "    response = app.test_client().get(\"/health\")\n"
       << "    assert response.status_code == 200\n"
       << "    assert response.get_json() == {\"status\": \"ok\", \"service\": SERVICE_NAME}\n";
  }
  return py.str();
}

// app.all serves every HTTP method on a stub route. The app is exported without listening so that
// server.js and the test can share it.
std::string express_app(const ServiceBoundary& service, const std::vector<Route>& routes) {
  std::ostringstream js;
  js << "'use strict';\n\n"
     << "const express = require('express');\n\n"
     << "const SERVICE_NAME = " << quoted(service.name) << ";\n"
     << "const app = express();\n"
     << "app.use(express.json());\n\n"
     << "app.get('/health', (req, res) => {\n"
     << "  res.json({ status: 'ok', service: SERVICE_NAME });\n"
     << "});\n";
  for (const auto& route : routes) {
    js << "\n// Taken over from the monolith; implement before routing traffic here.\n"
       << "app.all(" << quoted(route.path) << ", (req, res) => {\n"
       << "  res.status(501).json({ detail: 'Not implemented', route: " << quoted(route.path) << " });\n"
       << "});\n";
  }
  js << "\nmodule.exports = { app, SERVICE_NAME };\n";
  return js.str();
}

// Only this file calls listen, on $PORT or kServicePort; package.json names it as main and start
// script.
std::string express_server() {
  return "'use strict';\n\n"
         "const { app } = require('./app');\n\n"
         "const port = Number(process.env.PORT || " +
         std::to_string(kServicePort) +
         ");\n"
         "app.listen(port, () => {\n"
         "  console.log(`listening on ${port}`);\n"
         "});\n";
}

// listen(0) lets the OS choose a free port, and the server is closed in `finally` so a failed
// assertion cannot keep the test process alive.
std::string express_test() {
  return "'use strict';\n\n"
         "const test = require('node:test');\n"
         "const assert = require('node:assert');\n"
         "const { app, SERVICE_NAME } = require('../src/app');\n\n"
         "test('health route answers ok', async () => {\n"
         "  const server = app.listen(0);\n"
         "  try {\n"
         "    const { port } = server.address();\n"
         "    const response = await fetch(`http://127.0.0.1:${port}/health`);\n"
         "    assert.strictEqual(response.status, 200);\n"
         "    assert.deepStrictEqual(await response.json(), { status: 'ok', service: SERVICE_NAME });\n"
         "  } finally {\n"
         "    server.close();\n"
         "  }\n"
         "});\n";
}

// Built as Json so the serializer escapes the service name in the description. The main entry and
// the start and test scripts point at files that craft_service writes (src/server.js, test/).
std::string package_json(const std::string& slug, const ServiceBoundary& service) {
  Json pkg = Json::object();
  pkg["name"] = slug;
  pkg["version"] = "0.1.0";
  pkg["private"] = true;
  pkg["description"] = service.name + " extracted from the monolith";
  pkg["main"] = "src/server.js";
  pkg["scripts"] = {{"start", "node src/server.js"}, {"test", "node --test test/"}};
  pkg["engines"] = {{"node", ">=18"}};
  pkg["dependencies"] = {{"express", "^4.19.2"}};
  return to_document(pkg) + "\n";
}

// Drops hyphens from the slug and prefixes "svc" when the result is empty or does not start with a
// letter. For example "billing-api" becomes "billingapi", and "3d-render" becomes "3drender" and
// then "svc3drender". The source directory and the package declarations both come from this value,
// so they match.
std::string java_package(const std::string& slug) {
  std::string pkg;
  for (char c : slug)
    if (c != '-') pkg += c;
  if (pkg.empty() || !std::isalpha(static_cast<unsigned char>(pkg.front()))) pkg = "svc" + pkg;
  return pkg;
}

// The application class shares the controller's package, so Spring Boot's component scan, which
// starts at the @SpringBootApplication package, finds ServiceController.
std::string spring_application(const std::string& pkg) {
  return "package dev.orvane." + pkg +
         ";\n\n"
         "import org.springframework.boot.SpringApplication;\n"
         "import org.springframework.boot.autoconfigure.SpringBootApplication;\n\n"
         "@SpringBootApplication\n"
         "public class Application {\n"
         "    public static void main(String[] args) {\n"
         "        SpringApplication.run(Application.class, args);\n"
         "    }\n"
         "}\n";
}

// Each argument names its @PathVariable explicitly, so binding does not depend on Java parameter
// names being kept at compile time. @RequestMapping with no method attribute matches every HTTP
// method. Handlers are numbered endpoint1, endpoint2 … in route order.
std::string spring_controller(const std::string& pkg, const ServiceBoundary& service,
                              const std::vector<Route>& routes) {
  std::ostringstream java;
  java << "package dev.orvane." << pkg << ";\n\n"
       << "import java.util.Map;\n\n"
       << "import org.springframework.http.HttpStatus;\n"
       << "import org.springframework.http.ResponseEntity;\n"
       << "import org.springframework.web.bind.annotation.GetMapping;\n"
       << "import org.springframework.web.bind.annotation.PathVariable;\n"
       << "import org.springframework.web.bind.annotation.RequestMapping;\n"
       << "import org.springframework.web.bind.annotation.RestController;\n\n"
       << "@RestController\n"
       << "public class ServiceController {\n"
       << "    static final String SERVICE_NAME = " << quoted(service.name) << ";\n\n"
       << "    @GetMapping(\"/health\")\n"
       << "    public Map<String, String> health() {\n"
       << "        return Map.of(\"status\", \"ok\", \"service\", SERVICE_NAME);\n"
       << "    }\n";
  for (std::size_t i = 0; i < routes.size(); ++i) {
    std::vector<std::string> args;
    for (const auto& p : routes[i].parameters) args.push_back("@PathVariable(\"" + p + "\") String " + p);
    java << "\n    // Taken over from the monolith; implement before routing traffic here.\n"
         << "    @RequestMapping(" << quoted(routes[i].path) << ")\n"
         << "    public ResponseEntity<Map<String, String>> endpoint" << i + 1 << "("
         << text::join(args, ", ") << ") {\n"
         << "        return ResponseEntity.status(HttpStatus.NOT_IMPLEMENTED)\n"
         << "                .body(Map.of(\"detail\", \"Not implemented\", \"route\", "
         << quoted(routes[i].path) << "));\n"
         << "    }\n";
  }
  java << "}\n";
  return java.str();
}

// Instantiates the controller directly, without a Spring context, and checks only the status entry
// of the health map.
std::string spring_test(const std::string& pkg) {
  return "package dev.orvane." + pkg +
         ";\n\n"
         "import static org.assertj.core.api.Assertions.assertThat;\n\n"
         "import org.junit.jupiter.api.Test;\n\n"
         "class ApplicationTests {\n"
         "    @Test\n"
         "    void healthAnswersOk() {\n"
         "        assertThat(new ServiceController().health()).containsEntry(\"status\", \"ok\");\n"
         "    }\n"
         "}\n";
}

std::string pom_xml(const std::string& slug, const ServiceBoundary& service) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<project xmlns=\"http://maven.apache.org/POM/4.0.0\"\n"
         "         xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
         "         xsi:schemaLocation=\"http://maven.apache.org/POM/4.0.0 "
         "https://maven.apache.org/xsd/maven-4.0.0.xsd\">\n"
         "  <modelVersion>4.0.0</modelVersion>\n"
         "  <parent>\n"
         "    <groupId>org.springframework.boot</groupId>\n"
         "    <artifactId>spring-boot-starter-parent</artifactId>\n"
         "    <version>3.2.5</version>\n"
         "    <relativePath/>\n"
         "  </parent>\n"
         "  <groupId>dev.orvane</groupId>\n"
         "  <artifactId>" +
         slug +
         "</artifactId>\n"
         "  <version>0.1.0</version>\n"
         "  <description>" +
         escape::html(service.name) +
         " extracted from the monolith</description>\n"
         "  <properties>\n"
         "    <java.version>17</java.version>\n"
         "  </properties>\n"
         "  <dependencies>\n"
         "    <dependency>\n"
         "      <groupId>org.springframework.boot</groupId>\n"
         "      <artifactId>spring-boot-starter-web</artifactId>\n"
         "    </dependency>\n"
         "    <dependency>\n"
         "      <groupId>org.springframework.boot</groupId>\n"
         "      <artifactId>spring-boot-starter-test</artifactId>\n"
         "      <scope>test</scope>\n"
         "    </dependency>\n"
         "  </dependencies>\n"
         "  <build>\n"
         "    <plugins>\n"
         "      <plugin>\n"
         "        <groupId>org.springframework.boot</groupId>\n"
         "        <artifactId>spring-boot-maven-plugin</artifactId>\n"
         "      </plugin>\n"
         "    </plugins>\n"
         "  </build>\n"
         "</project>\n";
}

// Writes one bullet per item, escaped with markdown_cell. An empty list gives a single bullet
// holding `none`, which is written without escaping.
std::string bullet_list(const std::vector<std::string>& items, const std::string& none) {
  if (items.empty()) return "- " + none + "\n";
  std::string out;
  for (const auto& item : items) out += "- " + escape::markdown_cell(item) + "\n";
  return out;
}

// Plan text (name, reasoning, owner, list items) goes through markdown_cell. The run commands
// depend on the framework, with Spring as the fallback branch. The `docker` flag should match
// include_docker, because the text refers to the script that write_docker_files writes.
std::string readme(const ServiceBoundary& service, const std::string& framework, bool docker) {
  std::ostringstream md;
  md << "# " << escape::markdown_cell(service.name) << "\n\n"
     << "A " << to_string(service.type) << " service extracted from the monolith, scaffolded for "
     << framework << ". Confidence of the boundary: " << service.confidence.to_string() << "; estimated size "
     << text::thousands(service.estimated_loc) << " lines.\n\n";
  if (!service.reasoning.empty())
    md << "Why this boundary: " << escape::markdown_cell(service.reasoning) << "\n\n";
  if (service.team_ownership)
    md << "Owning team: " << escape::markdown_cell(*service.team_ownership) << "\n\n";
  md << "## Components taken over\n\n"
     << bullet_list(service.components, "none recorded") << "\n"
     << "## Database tables taken over\n\n"
     << bullet_list(service.database_tables, "none") << "\n"
     << "## API endpoints\n\n"
     << "Each endpoint is a stub route answering 501 until its code is moved here.\n\n"
     << bullet_list(service.api_endpoints, "none besides /health") << "\n"
     << "## Services it calls\n\n"
     << bullet_list(service.dependencies, "none") << "\n"
     << "## Running it\n\n";
  if (framework == "fastapi" || framework == "flask") {
    md << "    pip install -r requirements.txt\n"
       << "    python -m app.main\n"
       << "    python -m pytest tests\n\n";
  } else if (framework == "express") {
    md << "    npm install\n    npm start\n    npm test\n\n";
  } else {
    md << "    mvn spring-boot:run\n    mvn test\n\n";
  }
  md << "The service listens on port " << kServicePort << " (or $PORT) and answers GET /health.\n";
  if (docker) md << "\n`scripts/docker-build.sh` builds its container image.\n";
  return md.str();
}

// The Python image installs requirements before copying the code, so the dependency layer stays
// cached when only code changes. The Python and Java images run as a system user with uid 10001,
// and the Node image as `node`. Spring builds the jar in a Maven stage and runs it on a JRE image;
// its port comes from SERVER_PORT, which Spring Boot reads as server.port, while Python and Node
// read PORT.
std::string dockerfile(const std::string& framework) {
  const std::string port = std::to_string(kServicePort);
  if (framework == "fastapi" || framework == "flask") {
    return "FROM python:3.12-slim\n"
           "WORKDIR /app\n"
           "ENV PYTHONDONTWRITEBYTECODE=1 PYTHONUNBUFFERED=1 PORT=" +
           port +
           "\n"
           "COPY requirements.txt .\n"
           "RUN pip install --no-cache-dir -r requirements.txt\n"
           "COPY app ./app\n"
           "RUN useradd --system --uid 10001 service\n"
           "USER service\n"
           "EXPOSE " +
           port +
           "\n"
           "CMD [\"python\", \"-m\", \"app.main\"]\n";
  }
  if (framework == "express") {
    return "FROM node:20-slim\n"
           "WORKDIR /app\n"
           "ENV NODE_ENV=production PORT=" +
           port +
           "\n"
           "COPY package.json ./\n"
           "RUN npm install --omit=dev\n"
           "COPY src ./src\n"
           "USER node\n"
           "EXPOSE " +
           port +
           "\n"
           "CMD [\"node\", \"src/server.js\"]\n";
  }
  return "FROM maven:3.9-eclipse-temurin-17 AS build\n"
         "WORKDIR /build\n"
         "COPY pom.xml .\n"
         "COPY src ./src\n"
         "RUN mvn -B -q package -DskipTests\n\n"
         "FROM eclipse-temurin:17-jre\n"
         "WORKDIR /app\n"
         "COPY --from=build /build/target/*.jar app.jar\n"
         "RUN useradd --system --uid 10001 service\n"
         "USER service\n"
         "ENV SERVER_PORT=" +
         port +
         "\n"
         "EXPOSE " +
         port +
         "\n"
         "CMD [\"java\", \"-jar\", \"/app/app.jar\"]\n";
}

std::string dockerignore(const std::string& framework) {
  // Keeps repository metadata, infrastructure files, scripts and docs out of the build context.
  // Each framework then adds its own build and cache folders, with the Python list as the
  // fallback.
  std::string out = ".git\n.github\nterraform\nscripts\n*.md\n";
  if (framework == "express") return out + "node_modules\nnpm-debug.log\n";
  if (framework == "spring") return out + "target\n";
  return out + "__pycache__\n*.pyc\n.pytest_cache\n.venv\n";
}

// The script lives in scripts/, so it first moves to the service root and builds with that folder
// as context. The image name is the shell-escaped slug and the tag is the first argument, "latest"
// by default. `set -euo pipefail` stops at the first failing command.
std::string docker_build_script(const std::string& slug) {
  return "#!/usr/bin/env bash\n"
         "# Builds the service's container image; pass a tag (default: latest).\n"
         "set -euo pipefail\n"
         "cd \"$(dirname \"$0\")/..\"\n"
         "image=" +
         escape::shell(slug) +
         "\n"
         "tag=${1:-latest}\n"
         "docker build -t \"$image:$tag\" .\n";
}

// Steps are checkout, the language toolchain, dependency install (none for Maven) and tests, plus
// an image build tagged `<slug>:ci` when `docker` is set. Every run step executes in the `<slug>`
// folder through the job's working-directory default.
Json ci_workflow(const std::string& framework, const std::string& slug, const ServiceBoundary& service,
                 bool docker) {
  Json steps = Json::array();
  steps.push_back({{"uses", "actions/checkout@v4"}});
  if (framework == "fastapi" || framework == "flask") {
    steps.push_back({{"uses", "actions/setup-python@v5"}, {"with", {{"python-version", "3.12"}}}});
    steps.push_back({{"name", "Install dependencies"}, {"run", "pip install -r requirements.txt"}});
    steps.push_back({{"name", "Run tests"}, {"run", "python -m pytest tests"}});
  } else if (framework == "express") {
    steps.push_back({{"uses", "actions/setup-node@v4"}, {"with", {{"node-version", "20"}}}});
    steps.push_back({{"name", "Install dependencies"}, {"run", "npm install"}});
    steps.push_back({{"name", "Run tests"}, {"run", "npm test"}});
  } else {
    steps.push_back(
        {{"uses", "actions/setup-java@v4"}, {"with", {{"distribution", "temurin"}, {"java-version", "17"}}}});
    steps.push_back({{"name", "Run tests"}, {"run", "mvn -B test"}});
  }
  if (docker) steps.push_back({{"name", "Build image"}, {"run", "docker build -t " + slug + ":ci ."}});
  Json job = {
      {"runs-on", "ubuntu-latest"}, {"defaults", {{"run", {{"working-directory", slug}}}}}, {"steps", steps}};
  // The workflow sits in the service's own folder; copied to a repository root it builds that
  // service only when its files change.
  Json paths = Json::array({slug + "/**"});
  return {{"name", service.name + " CI"},
          {"on", {{"push", {{"paths", paths}}}, {"pull_request", {{"paths", paths}}}}},
          {"jobs", {{"test", job}}}};
}

// Newlines in the service name become spaces because the header is a single raw comment line. The
// module declares a `tags` variable that defaults to empty. The image repository gets `Service =
// <name>` merged into those tags. The outputs refer to the resource label "service" passed to both
// writers.
std::string service_terraform(const std::string& slug, const ServiceBoundary& service) {
  terraform::HclWriter w;
  w.raw("# Image repository and log group of " + text::replace_all(service.name, "\n", " ") + ".");
  terraform::write_terraform_requirements(w, "", ">= 5.0");
  w.blank();
  w.open("variable \"tags\"");
  w.attr("type", "map(string)");
  w.attr("default", "{}");
  w.close();
  w.blank();
  terraform::write_image_repository(
      w, "service", terraform::string_literal(slug),
      {"merge(var.tags, { Service = " + terraform::string_literal(service.name) + " })", {}});
  w.blank();
  terraform::write_log_group(w, "service", terraform::string_literal("/services/" + slug), 30,
                             terraform::Tags{"var.tags", {}});
  w.blank();
  terraform::write_output(w, "repository_url", "aws_ecr_repository.service.repository_url");
  w.blank();
  terraform::write_output(w, "log_group_name", "aws_cloudwatch_log_group.service.name");
  return w.file_text();
}

}  // namespace

// Splits on '/' and skips empty pieces, so leading, trailing and doubled slashes disappear. Pieces
// in <…> or {…}, or starting with ':', become parameters; all other pieces become literals.
// Repeated parameter names get _2, _3 …: "/orders/<int:id>/items/{id:int}" yields orders, id,
// items, id_2.
std::vector<RouteSegment> parse_route(const std::string& path) {
  std::vector<RouteSegment> segments;
  std::set<std::string> names;
  for (const auto& piece : text::split(path, '/')) {
    if (piece.empty()) continue;
    RouteSegment segment;
    std::string_view p = piece;
    // front() and back() are safe here because empty pieces were skipped. A bare "{}" or ":"
    // leaves an empty name, which identifier turns into "p_".
    if ((p.front() == '<' && p.back() == '>') || (p.front() == '{' && p.back() == '}')) {
      p = p.substr(1, p.size() - 2);
      // Flask puts the converter first ("int:id"), FastAPI after the name ("path:path" / "id:int").
      const auto colon = p.find(':');
      if (colon != std::string_view::npos)
        p = piece.front() == '<' ? p.substr(colon + 1) : p.substr(0, colon);
      segment.parameter = true;
    } else if (p.front() == ':') {
      p = p.substr(1);
      segment.parameter = true;
    }
    if (segment.parameter) {
      std::string name = identifier(p);
      const std::string base = name;
      // Appends the first free numeric suffix starting at 2, so a third "id" becomes "id_3". The
      // names set is local, so suffixes restart for each path.
      for (int n = 2; names.count(name); ++n) name = base + "_" + std::to_string(n);
      names.insert(name);
      segment.text = name;
    } else {
      segment.text = literal(p);
      if (segment.text.empty()) continue;
    }
    segments.push_back(std::move(segment));
  }
  return segments;
}

// The framework is checked before anything is written. `plan_` is a reference, so the plan must
// outlive the generator. `slugs_` is computed once and indexed in the same order as
// plan_.zelkorae.
ScaffoldGenerator::ScaffoldGenerator(const MosaicPlan& plan, std::filesystem::path output,
                                     ScaffoldOptions options)
    : plan_(plan), output_(std::move(output)), options_(std::move(options)), slugs_(service_slugs(plan)) {
  const auto& known = scaffold_frameworks();
  if (std::find(known.begin(), known.end(), options_.framework) == known.end())
    throw InvalidValueError("Unsupported framework: " + options_.framework);
}

// Joins slug and relative path with '/' and writes the file under output_. It returns that
// relative string for the caller's list of files. `index` is not range-checked here.
std::string ScaffoldGenerator::write(std::size_t index, const std::string& relative,
                                     const std::string& content) const {
  const std::string path = slugs_[index] + "/" + relative;
  fs::write_file(output_ / path, content);
  return path;
}

// `.at(index)` throws std::out_of_range for an index with no service before any file is written.
// The Python layout gets empty __init__.py files so `app` and `tests` import as packages. The
// Spring source and test directories come from the same `pkg` as the package declarations. The
// README is written last for every framework.
std::vector<std::string> ScaffoldGenerator::craft_service(std::size_t index) const {
  const ServiceBoundary& service = plan_.zelkorae.at(index);
  const std::string& fw = options_.framework;
  const auto routes = routes_of(service, fw);
  std::vector<std::string> files;
  if (fw == "fastapi" || fw == "flask") {
    files.push_back(write(index, "app/__init__.py", ""));
    files.push_back(write(index, "app/main.py",
                          fw == "fastapi" ? fastapi_main(service, routes) : flask_main(service, routes)));
    files.push_back(write(index, "requirements.txt",
                          fw == "fastapi" ? "fastapi>=0.110\nuvicorn>=0.29\nhttpx>=0.27\npytest>=8.0\n"
                                          : "flask>=3.0\npytest>=8.0\n"));
    files.push_back(write(index, "tests/__init__.py", ""));
    files.push_back(write(index, "tests/test_health.py", python_test(fw)));
  } else if (fw == "express") {
    files.push_back(write(index, "package.json", package_json(slugs_[index], service)));
    files.push_back(write(index, "src/app.js", express_app(service, routes)));
    files.push_back(write(index, "src/server.js", express_server()));
    files.push_back(write(index, "test/health.test.js", express_test()));
  } else {
    const std::string pkg = java_package(slugs_[index]);
    const std::string dir = "src/main/java/dev/orvane/" + pkg + "/";
    files.push_back(write(index, "pom.xml", pom_xml(slugs_[index], service)));
    files.push_back(write(index, dir + "Application.java", spring_application(pkg)));
    files.push_back(write(index, dir + "ServiceController.java", spring_controller(pkg, service, routes)));
    files.push_back(
        write(index, "src/test/java/dev/orvane/" + pkg + "/ApplicationTests.java", spring_test(pkg)));
  }
  files.push_back(write(index, "README.md", readme(service, fw, options_.include_docker)));
  return files;
}

// The execute bits are added to the file just pushed, the build script; `add` keeps its existing
// permissions.
std::vector<std::string> ScaffoldGenerator::write_docker_files() const {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < slugs_.size(); ++i) {
    files.push_back(write(i, "Dockerfile", dockerfile(options_.framework)));
    files.push_back(write(i, ".dockerignore", dockerignore(options_.framework)));
    files.push_back(write(i, "scripts/docker-build.sh", docker_build_script(slugs_[i])));
    std::filesystem::permissions(output_ / files.back(),
                                 std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
  }
  return files;
}

// One Terraform module per service, each self-contained with its own provider requirements and
// tags variable.
std::vector<std::string> ScaffoldGenerator::write_iac() const {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < slugs_.size(); ++i)
    files.push_back(write(i, "terraform/main.tf", service_terraform(slugs_[i], plan_.zelkorae[i])));
  return files;
}

// The JSON workflow from ci_workflow is converted to YAML; include_docker decides whether the job
// also builds the image.
std::vector<std::string> ScaffoldGenerator::write_ci() const {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < slugs_.size(); ++i)
    files.push_back(write(
        i, ".github/workflows/ci.yml",
        to_yaml(ci_workflow(options_.framework, slugs_[i], plan_.zelkorae[i], options_.include_docker))));
  return files;
}

// Uses the error_code overload, so a missing or inaccessible analysis file means "fastapi" instead
// of an exception. The first string in source.frameworks that is a supported framework wins:
// ["django", "flask", "express"] gives "flask". Any parse or shape failure is caught and also
// falls back to "fastapi".
std::string framework_from_analysis(const std::filesystem::path& plan_path) {
  const auto analysis = plan_path.parent_path() / "zelkora-analysis.json";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(analysis, ec)) return "fastapi";
  try {
    const Json doc = read_json_file(analysis);
    const Json* frameworks = nullptr;
    if (doc.is_object() && doc.contains("source") && doc["source"].is_object() &&
        doc["source"].contains("frameworks"))
      frameworks = &doc["source"]["frameworks"];
    if (frameworks && frameworks->is_array()) {
      for (const auto& f : *frameworks) {
        if (!f.is_string()) continue;
        const auto& known = scaffold_frameworks();
        if (std::find(known.begin(), known.end(), f.get<std::string>()) != known.end())
          return f.get<std::string>();
      }
    }
  } catch (const std::exception&) {
    // A stale or foreign file next to the plan must not stop the scaffolds.
  }
  return "fastapi";
}

}  // namespace orvane::zelkora
