"""Flask application wiring the blueprints of the shop together."""
from flask import Flask

from shop.orders.views import orders
from shop.payments.views import payments
from shop.products.views import products
from shop.users.views import users

app = Flask(__name__)
app.register_blueprint(users)
app.register_blueprint(products)
app.register_blueprint(orders)
app.register_blueprint(payments, url_prefix="/api")


@app.route("/health")
def health():
    return {"status": "ok"}
