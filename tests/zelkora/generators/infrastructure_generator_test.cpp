// Assembled infrastructure: Terraform that the real terraform accepts, Kubernetes manifests per
// service and network rules that follow the plan's dependencies.
#include "zelkora/generators/infrastructure_generator.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "core/yaml.h"
#include "support/temp_dir.h"
#include "support/terraform_cli.h"
#include "zelkora/plan_fixtures.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;
using orvane::testing::read_text;
using orvane::testing::TempDir;

// Splits a multi-document YAML file on "---\n" separators and parses each non-blank piece, so a
// test can index the documents in the order they appear in the file.
std::vector<Json> yaml_documents(const stdfs::path& file) {
  std::vector<Json> docs;
  const std::string content = read_text(file);
  std::size_t start = 0;
  while (start < content.size()) {
    // Searching from start + 1 skips the separator that the current piece begins with; for "a:
    // 1\n---\nb: 2\n" the first pass finds a separator at 5, and the next pass searches from 6 and
    // reaches the end.
    auto next = content.find("---\n", start + 1);
    const std::string piece =
        content.substr(start, next == std::string::npos ? std::string::npos : next - start);
    // A leading separator is cut off before parsing, and a piece that is blank after trimming,
    // such as a trailing "---\n", is skipped instead of becoming an empty document.
    const std::string body = piece.rfind("---\n", 0) == 0 ? piece.substr(4) : piece;
    if (!text::trim(body).empty()) docs.push_back(parse_yaml(body, file.string()));
    if (next == std::string::npos) break;
    // start lands on the separator itself, which the rfind check on the next piece strips.
    start = next;
  }
  return docs;
}

// Writes all three parts of the infrastructure for one target into out, so each test inspects a
// complete tree.
void assemble(const MosaicPlan& plan, const std::string& target, const stdfs::path& out) {
  InfrastructureGenerator generator(plan, target, out);
  generator.write_terraform();
  generator.write_kubernetes();
  generator.write_networking();
}

TEST(ServiceConnections, FollowDependenciesWithinThePlanOnly) {
  MosaicPlan plan;
  // A lists B twice, itself, and a name outside the plan; only one edge A→B survives, and B's
  // dependency on A adds the reverse edge.
  plan.zelkorae = {fixtures::service("A", {}, {"B", "B", "A", "Outside"}), fixtures::service("B", {}, {"A"})};
  const auto connections = service_connections(plan);
  // Connections are plan indices, so 0→1 is A→B and 1→0 is B→A, listed in the order of their
  // callers.
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0].from, 0u);
  EXPECT_EQ(connections[0].to, 1u);
  EXPECT_EQ(connections[1].from, 1u);
  EXPECT_EQ(connections[1].to, 0u);
}

TEST(InfrastructureGenerator, AwsTerraformValidatesWithTheLocalProviderMirror) {
  // Skips rather than fails where terraform or the local provider mirror is absent, so the test
  // never needs network access.
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed on this machine";
  const auto mirror = orvane::testing::terraform_provider_mirror();
  if (!mirror) GTEST_SKIP() << "no local hashicorp/aws provider mirror (terraform-provider-aws*) found";
  TempDir dir;
  assemble(fixtures::shop_plan(), "aws", dir / "infra");
  // Module directories are named by service slug; the hostile fixture name is reduced to a
  // path-safe slug.
  for (const char* module :
       {"user-service", "order-service", "payment-service", "evil-svc-path-module-rm-rf"})
    EXPECT_TRUE(stdfs::exists(dir / "infra/terraform/modules" / module / "main.tf")) << module;
  const auto result =
      orvane::testing::terraform_init_and_validate(dir / "infra/terraform", *mirror, dir.path());
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

TEST(InfrastructureGenerator, NetworkRulesFollowThePlansDependencies) {
  TempDir dir;
  assemble(fixtures::shop_plan(), "aws", dir.path());
  const std::string networking = read_text(dir / "terraform/networking.tf");
  // Rule names take the form caller_to_callee with underscores, one for each in-plan dependency.
  for (const char* rule : {"order_service_to_user_service", "order_service_to_payment_service",
                           "payment_service_to_user_service"})
    EXPECT_NE(networking.find("\"" + std::string(rule) + "\""), std::string::npos) << rule;
  // Inventory is not a service of the plan, so it gets no rule and shows up only as an unresolved
  // dependency in the JSON.
  EXPECT_EQ(networking.find("inventory"), std::string::npos);

  const Json connections = parse_json(read_text(dir / "networking/service-connections.json"));
  EXPECT_EQ(connections["connections"].size(), 3u);
  EXPECT_EQ(connections["unresolved_dependencies"][0]["to"], "Inventory");

  // User pods admit the two services that call them, and nothing else from the mesh.
  bool found = false;
  for (const auto& policy : yaml_documents(dir / "kubernetes/network-policies.yaml")) {
    // found keeps the loop from passing vacuously when no user-service-ingress policy exists.
    if (policy["metadata"]["name"] != "user-service-ingress") continue;
    found = true;
    std::vector<std::string> callers;
    // Only podSelector peers are collected, so peers of other kinds in the same rule are not
    // counted as callers; the comparison is order-sensitive.
    for (const auto& from : policy["spec"]["ingress"][0]["from"])
      if (from.contains("podSelector"))
        callers.push_back(from["podSelector"]["matchLabels"]["app.kubernetes.io/name"]);
    EXPECT_EQ(callers, (std::vector<std::string>{"order-service", "payment-service"}));
  }
  EXPECT_TRUE(found);
}

TEST(InfrastructureGenerator, KubernetesManifestsPerServiceForEveryTarget) {
  // Kubernetes manifests are written for every target, terraform only for aws, and a README note
  // only for gcp and azure.
  for (const std::string target : {"aws", "kubernetes", "gcp", "azure"}) {
    SCOPED_TRACE(target);
    TempDir dir;
    assemble(fixtures::shop_plan(), target, dir.path());
    const auto docs = yaml_documents(dir / "kubernetes/order-service.yaml");
    // Each service file must hold exactly three documents, in the order ConfigMap, Deployment,
    // Service.
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0]["kind"], "ConfigMap");
    EXPECT_EQ(docs[0]["data"]["USER_SERVICE_URL"], "http://user-service:8080");
    EXPECT_EQ(docs[1]["kind"], "Deployment");
    EXPECT_EQ(docs[1]["spec"]["template"]["spec"]["containers"][0]["readinessProbe"]["httpGet"]["path"],
              "/health");
    EXPECT_EQ(docs[2]["kind"], "Service");
    const Json evil = yaml_documents(dir / "kubernetes/evil-svc-path-module-rm-rf.yaml")[0];
    // The hostile name comes back intact as data, quote and newline included, so the YAML writer
    // must have quoted it.
    EXPECT_EQ(evil["data"]["SERVICE_NAME"], "Evil\"Svc\n${path.module}'; rm -rf /");
    const Json kustomization = parse_yaml(read_text(dir / "kubernetes/kustomization.yaml"));
    // The resource count pins the kustomization's list, so adding or dropping a manifest file
    // changes it.
    EXPECT_EQ(kustomization["resources"].size(), 6u);

    EXPECT_EQ(stdfs::exists(dir / "terraform"), target == "aws");
    const bool noted = target == "gcp" || target == "azure";
    ASSERT_EQ(stdfs::exists(dir / "README.md"), noted);
    if (noted) {
      EXPECT_NE(read_text(dir / "README.md")
                    .find("Cloud-specific infrastructure is not generated for the " + target),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace orvane::zelkora
