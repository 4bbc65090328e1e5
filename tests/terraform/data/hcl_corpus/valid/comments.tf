# Hash comment at the top
// Slash comment
/* Block comment
   over several lines { with braces } and "quotes" */
resource "aws_s3_bucket" "logs" { # trailing hash comment
  bucket = "logs" // trailing slash comment
  /* inline */ acl = "private"
  tags = {
    # comment inside an object
    Team = "ops" /* after a value */
  }
  list = [
    1, # one
    2, // two
    /* three */ 3,
  ]
}
/* comment at the end without a newline */