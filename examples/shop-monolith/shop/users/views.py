"""Registration, login and profile routes."""
from flask import Blueprint, request

from shop.users.service import authenticate, register_user

users = Blueprint("users", __name__)


@users.route("/api/users", methods=["POST"])
def create_user():
    return register_user(request.json["email"], request.json["password"])


@users.route("/api/users/<int:user_id>")
def get_user(user_id):
    return {"id": user_id}


@users.route("/api/auth/login", methods=["POST"])
def login():
    return authenticate(request.json["email"], request.json["password"])
