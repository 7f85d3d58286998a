#!/usr/bin/python3
"""Reads a Prometheus text exposition with the Prometheus client library's own
parser and prints its metric families as JSON:
    [{"name", "type", "help", "samples": [[name, labels, value], ...]}, ...]
Exit 1 with the parser's complaint when the text cannot be read.

Debian's python3-prometheus-client: run it with Debian's /usr/bin/python3."""

import json
import sys

from prometheus_client.parser import text_string_to_metric_families


def main(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        families = [{"name": f.name, "type": f.type, "help": f.documentation,
                     "samples": [[s.name, s.labels, s.value] for s in f.samples]}
                    for f in text_string_to_metric_families(text)]
    except Exception as e:  # the parser raises ValueError and others for bad input
        print("%s: %s" % (type(e).__name__, e))
        return 1
    json.dump(families, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
