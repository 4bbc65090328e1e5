"""Cart and checkout routes."""
from flask import Blueprint, request

from shop.orders.checkout import place_order

orders = Blueprint("orders", __name__)


@orders.route("/api/orders", methods=["POST"])
def create_order():
    return place_order(request.json["user_id"], request.json["items"])


@orders.route("/api/orders/<int:order_id>")
def get_order(order_id):
    return {"id": order_id}


@orders.route("/api/cart/checkout", methods=["POST"])
def checkout():
    return place_order(request.json["user_id"], request.json["items"])
