#pragma once
/// The `dms` section of a database migration plan: what AWS Database Migration Service needs to
/// run the plan's copy (replication instance size, migration type, table mappings).
#include <string>
#include <vector>

#include "core/json.h"
#include "data/adapters/postgresql/adapter.h"

namespace orvane::data::dms {

/// The engines that can carry a plan's data phases.
inline constexpr const char* kEngines[] = {"orvane", "dms"};
/// The error for an `--engine` value that is not one of `kEngines`, or "" when it is.
std::string unknown_engine(const std::string& engine);

/// Replication instance class and allocated storage (GiB).
struct InstanceSize {
  std::string instance_class;
  int allocated_storage = 0;
};

/// Sizes the replication instance from the source database's size in bytes.
///
/// Class, by source size: under 10 GiB dms.t3.medium, under 100 GiB dms.c5.large, under 500 GiB
/// dms.c5.xlarge, under 2 TiB dms.c5.2xlarge, else dms.c5.4xlarge. A full load is bound by CPU
/// and network, so the compute-optimised family; change capture keeps transactions in memory
/// until they commit on the target, so with `cdc` the memory-optimised dms.r5 class of the same
/// size is used (dms.r5.large below 100 GiB, the burstable t3 cannot sustain replication).
///
/// Storage holds the task logs, the tables that do not fit in memory during the load and, with
/// change capture, the changes cached while the tables load: 10 % of the source (25 % with
/// `cdc`), rounded up to a multiple of 10 GiB, never below 50 GiB (the service's default) nor
/// above 6144 GiB (its maximum).
InstanceSize size_replication_instance(long long source_bytes, bool cdc);

/// The table name a plan writes ("orders", "sales.orders") as schema and name; a name without
/// a schema is in public.
TableName parse_table_name(const std::string& text);

/// DMS table mappings selecting exactly `tables`, one selection rule per table in the given
/// order. DMS reads "%" and "_" in names as wildcards, so they are escaped ("[_]", "[%]").
Json table_mappings(const std::vector<TableName>& tables);

/// The tables the plan's data phases list, in plan order, each once. Throws UsageError when no
/// data phase lists its tables (DMS needs them named).
std::vector<TableName> planned_tables(const Json& plan);

/// The plan's `dms` section for a source described by `discovery`: identifiers derived from the
/// source database's name, the sized instance, `migration_type` ("full-load", or
/// "full-load-and-cdc" with `cdc`), the table mappings of the plan's tables and the poll
/// interval of `data migrate`.
Json plan_section(const Json& discovery, const Json& plan, bool cdc);

}  // namespace orvane::data::dms
