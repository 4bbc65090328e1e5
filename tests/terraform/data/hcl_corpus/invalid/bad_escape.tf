locals {
  path = "C:\qwindows"
}
