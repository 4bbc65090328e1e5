locals {
  value = 1
}
/* never closed
