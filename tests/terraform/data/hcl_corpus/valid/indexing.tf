locals {
  by_key   = var.map["key"]
  by_index = var.list[0]
  chained  = var.nested.level1["level2"][3].level4
  computed = var.list[length(var.list) - 1]
  from_fn  = element(var.list, 0).name
  literal  = [1, 2, 3][1]
}
