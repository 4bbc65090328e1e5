"""Account rules: registration and authentication."""
import hashlib

from shop.db import Session
from shop.users.models import User


def register_user(email, password):
    session = Session()
    user = User(email=email, password_hash=hashlib.sha256(password.encode()).hexdigest())
    session.add(user)
    session.commit()
    return {"id": user.id}


def authenticate(email, password):
    session = Session()
    user = session.query(User).filter_by(email=email).first()
    digest = hashlib.sha256(password.encode()).hexdigest()
    return {"authenticated": bool(user and user.password_hash == digest)}
