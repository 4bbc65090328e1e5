output "instance_ids" {
  value = aws_instance.web[*].id
}

output "legacy_ids" {
  value = aws_instance.web.*.id
}

output "first_private_ip" {
  value = aws_instance.web[0].private_ip
}

output "legacy_index" {
  value = aws_instance.web.0.id
}

output "nested" {
  value = aws_instance.web[*].root_block_device[0].volume_size
}

output "tag_names" {
  value = values(aws_instance.web)[*].tags["Name"]
}
