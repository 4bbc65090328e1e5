resource "aws_instance" "web" {
  ami           = var.ami_id
  instance_type = "t3.micro"
  subnet_id     = aws_subnet.public.id

  root_block_device {
    volume_size = 20
    encrypted   = true
  }

  tags = {
    Name        = "web"
    Environment = var.environment
  }
}
