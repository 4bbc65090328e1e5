moved {
  from = aws_instance.old
  to   = aws_instance.new
}

import {
  to = aws_s3_bucket.logs
  id = "my-logs-bucket"
}

check "health" {
  assert {
    condition     = data.http.health.status_code == 200
    error_message = "unhealthy"
  }
}
