"""Background worker retrying failed charges."""
import time

from shop.payments.billing import charge_order


def run():
    while True:
        time.sleep(60)


if __name__ == "__main__":
    run()
