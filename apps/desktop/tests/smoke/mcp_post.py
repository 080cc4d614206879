#!/usr/bin/env python3
"""Agent endpoint client for the start-up test.

  mcp_post.py free-ports N     prints N different loopback ports nothing listens on
  mcp_post.py post PORT BODY [SECONDS]
                               POSTs BODY to 127.0.0.1:PORT/mcp and waits at most SECONDS
                               (default 10); prints "<status> <body>", "refused" when nothing
                               listens there, or "failed: <reason>"
"""
import http.client
import socket
import sys


def free_ports(n: int) -> list:
    # Held open together so that the kernel hands out different ports.
    socks = [socket.socket() for _ in range(n)]
    try:
        for s in socks:
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


def post(port: int, body: str, seconds: float) -> str:
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=seconds)
    try:
        conn.request("POST", "/mcp", body=body.encode(), headers={"Content-Type": "application/json"})
        r = conn.getresponse()
        return f"{r.status} {r.read().decode(errors='replace')}"
    except ConnectionRefusedError:
        return "refused"
    except OSError as e:
        return f"failed: {e}"
    finally:
        conn.close()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "free-ports":
        print(*free_ports(int(sys.argv[2])))
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "post":
        print(post(int(sys.argv[2]), sys.argv[3], float(sys.argv[4]) if len(sys.argv) == 5 else 10))
    else:
        sys.exit(__doc__)
