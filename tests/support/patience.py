"""How long a python test peer waits for the other side: the limits written in a peer are
what a quiet machine needs, stretched by the tests' patience factor, SUITE_TEST_PATIENCE
(1 to 1000, default 10), exactly as tests/support/Patience.h stretches the C++ tests' waits.
The test's environment reaches the peer, so one setting governs both."""
import os


def patience():
    try:
        n = int(os.environ.get("SUITE_TEST_PATIENCE", ""))
    except ValueError:
        n = 0
    return n if 1 <= n <= 1000 else 10


def wide(seconds):
    return seconds * patience()
