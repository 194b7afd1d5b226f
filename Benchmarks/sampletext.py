"""Word text the window benchmarks open: the same words for every script, seeded by each."""
import random

WORDS = ["lorem", "ipsum", "dolor", "sit", "amet", "window", "editor", "buffer", "layout", "paint", "tab"]


def text(size):
    """Lines of twelve words, cut to exactly `size` characters."""
    parts, length = [], 0
    while length < size:
        line = " ".join(random.choice(WORDS) for _ in range(12))
        parts.append(line)
        length += len(line) + 1
    return ("\n".join(parts))[:size]
