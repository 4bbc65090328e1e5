#pragma once
/// Deployment infrastructure for the services of a mosaic plan: Terraform for AWS, Kubernetes
/// manifests, and the service-to-service network rules derived from the plan's dependencies.
#include <filesystem>
#include <string>
#include <vector>

#include "zelkora/models/mosaic.h"

namespace orvane::zelkora {

/// Targets `assemble` knows.
inline const std::vector<std::string>& infrastructure_targets() {
  static const std::vector<std::string> names{"aws", "gcp", "azure", "kubernetes"};
  return names;
}

/// One allowed call between two services of the plan.
struct ServiceConnection {
  std::size_t from = 0;  ///< index of the calling service
  std::size_t to = 0;    ///< index of the called service
};

/// Calls between distinct services of the plan, each once, in plan and dependency order.
/// Dependencies naming no service of the plan (or the service itself) are left out.
std::vector<ServiceConnection> service_connections(const MosaicPlan& plan);

/// Writes the infrastructure for one target into an output directory. Each step returns the
/// paths it wrote, relative to the output directory.
class InfrastructureGenerator {
 public:
  /// Throws InvalidValueError for a target outside infrastructure_targets().
  InfrastructureGenerator(const MosaicPlan& plan, std::string target, std::filesystem::path output);

  /// Whether the target gets Terraform (only aws).
  bool has_terraform() const { return target_ == "aws"; }

  /// terraform/: a root module (VPC, public subnets, application load balancer, ECS cluster,
  /// service discovery namespace) and one module per service (ECR repository, log group,
  /// security group, target group and listener rule, Fargate task definition and service).
  /// Writes nothing for the other targets.
  std::vector<std::string> write_terraform() const;
  /// kubernetes/: namespace, a Deployment, Service and ConfigMap per service, kustomization.
  std::vector<std::string> write_kubernetes() const;
  /// Network rules between services: terraform/networking.tf (aws), Kubernetes NetworkPolicies,
  /// networking/service-connections.json, and for gcp and azure a README saying that
  /// cloud-specific infrastructure is not generated for that target.
  std::vector<std::string> write_networking() const;

 private:
  std::string write(const std::string& relative, const std::string& content) const;

  const MosaicPlan& plan_;
  std::string target_;
  std::filesystem::path output_;
  std::vector<std::string> slugs_;
  std::vector<ServiceConnection> connections_;
};

/// The note written for a target without cloud-specific infrastructure.
std::string cloud_not_generated_note(const std::string& target);

}  // namespace orvane::zelkora
