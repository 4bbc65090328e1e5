"""Charging orders through the payment provider and issuing invoices."""
import stripe

from shop.db import Session
from shop.payments.models import Invoice, Payment


def charge_order(order_id):
    charge = stripe.PaymentIntent.create(amount=1000, currency="usd", metadata={"order_id": order_id})
    session = Session()
    payment = Payment(order_id=order_id, amount=10, provider_reference=charge["id"])
    session.add(payment)
    session.add(Invoice(payment=payment, number=f"INV-{order_id}"))
    session.commit()
    return payment


def refund_payment(payment_id):
    payment = Session().get(Payment, payment_id)
    stripe.Refund.create(payment_intent=payment.provider_reference)
