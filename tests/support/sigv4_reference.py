#!/usr/bin/env python3
"""Signs a table of requests with botocore, as an independent reference for our SigV4 signer.

Reads a JSON list of cases on standard input; each case has method, url, headers (list of
[name, value]), body, region, service, access_key, secret_key, token, time ("YYYYMMDDTHHMMSSZ"),
s3 (bool) and expires (presigned URL when present). Writes a JSON list with canonical_request,
string_to_sign, signature and url (presigned) or authorization per case.
"""
import datetime
import json
import sys
from unittest import mock

import botocore.auth as auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def sign(case):
    credentials = Credentials(case["access_key"], case["secret_key"], case.get("token") or None)
    when = datetime.datetime.strptime(case["time"], "%Y%m%dT%H%M%SZ")
    presign = case.get("expires") is not None
    if presign:
        cls = auth.S3SigV4QueryAuth if case["s3"] else auth.SigV4QueryAuth
        signer = cls(credentials, case["service"], case["region"], expires=case["expires"])
    else:
        cls = auth.S3SigV4Auth if case["s3"] else auth.SigV4Auth
        signer = cls(credentials, case["service"], case["region"])
    request = AWSRequest(method=case["method"], url=case["url"], data=case["body"].encode("utf-8"))
    for name, value in case["headers"]:
        request.headers[name] = value
    captured = {}
    canonical_request = signer.canonical_request
    string_to_sign = signer.string_to_sign
    signature = signer.signature

    def keep_cr(r):
        captured["canonical_request"] = canonical_request(r)
        return captured["canonical_request"]

    def keep_sts(r, cr):
        captured["string_to_sign"] = string_to_sign(r, cr)
        return captured["string_to_sign"]

    def keep_sig(sts, r):
        captured["signature"] = signature(sts, r)
        return captured["signature"]

    signer.canonical_request = keep_cr
    signer.string_to_sign = keep_sts
    signer.signature = keep_sig
    with mock.patch("botocore.auth.get_current_datetime", return_value=when):
        signer.add_auth(request)
    if presign:
        captured["url"] = request.url
    else:
        captured["authorization"] = request.headers["Authorization"]
    return captured


json.dump([sign(case) for case in json.load(sys.stdin)], sys.stdout)
