"""Catalogue browsing and stock routes."""
from flask import Blueprint

from shop.db import Session
from shop.products.models import Inventory, Product

products = Blueprint("products", __name__)


@products.route("/api/products")
def list_products():
    return {"products": [p.name for p in Session().query(Product).all()]}


@products.route("/api/products/<int:product_id>/inventory")
def product_inventory(product_id):
    stock = Session().query(Inventory).filter_by(product_id=product_id).first()
    return {"quantity": stock.quantity if stock else 0}
