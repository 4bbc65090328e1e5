"""Payments and invoices."""
from sqlalchemy import Column, ForeignKey, Integer, Numeric, String

from shop.users.models import Base


class Payment(Base):
    __tablename__ = "payments"
    id = Column(Integer, primary_key=True)
    order_id = Column(Integer, ForeignKey("orders.id"))
    amount = Column(Numeric(10, 2))
    provider_reference = Column(String)


class Invoice(Base):
    __tablename__ = "invoices"
    id = Column(Integer, primary_key=True)
    payment_id = Column(Integer, ForeignKey("payments.id"))
    number = Column(String, unique=True)
