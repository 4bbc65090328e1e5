"""Payment and invoice routes."""
from flask import Blueprint

from shop.payments.billing import refund_payment

payments = Blueprint("payments", __name__)


@payments.route("/payments/<int:payment_id>/refund", methods=["POST"])
def refund(payment_id):
    refund_payment(payment_id)
    return {"refunded": payment_id}


@payments.route("/invoices/<int:invoice_id>")
def invoice(invoice_id):
    return {"id": invoice_id}
