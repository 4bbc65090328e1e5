"""Database session shared by every part of the monolith."""
from sqlalchemy import create_engine
from sqlalchemy.orm import sessionmaker

engine = create_engine("postgresql://localhost/shop")
Session = sessionmaker(bind=engine)


def migrate():
    from shop.users.models import Base

    Base.metadata.create_all(engine)
