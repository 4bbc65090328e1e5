"""Checkout: turns a cart into an order and charges it."""
from shop.db import Session
from shop.orders.models import Order, OrderItem
from shop.payments.billing import charge_order


def place_order(user_id, items):
    session = Session()
    order = Order(user_id=user_id)
    session.add(order)
    for item in items:
        session.add(OrderItem(order=order, product_id=item["product_id"], quantity=item["quantity"]))
    session.commit()
    charge_order(order.id)
    return {"id": order.id, "status": order.status}
