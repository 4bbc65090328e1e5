locals {
  zero       = 0
  integer    = 42
  decimal    = 3.14159
  exponent   = 1e5
  signed_exp = 1.5e-3
  upper_exp  = 2E+10
  big        = 12345678901234567890
}
