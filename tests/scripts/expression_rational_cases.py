#!/usr/bin/env python3
"""Writes random + - * / expressions over small integers with their exact
values (rational arithmetic) and a bound on the rounding error that 64-bit
mantissa arithmetic may make while evaluating them in the written order.

Usage: expression_rational_cases.py > tests/fixtures/expression/rational_cases.txt
Each line: expression <TAB> exact value (40 significant digits) <TAB> error bound
"""
import random
import sys
from fractions import Fraction

U = Fraction(1, 2**64)  # unit roundoff of a 64-bit mantissa
PREC = {'+': 1, '-': 1, '*': 2, '/': 2}


class Node:
    def __init__(self, op=None, left=None, right=None, value=None, text=None):
        self.op, self.left, self.right = op, left, right
        self.value = value  # exact
        self.err = Fraction(0)  # bound on |computed - exact|
        self.text = text


class Retry(Exception):
    pass


def leaf(rng):
    n = rng.randint(0, 20) if rng.random() < 0.8 else rng.randint(21, 5000)
    negative = rng.random() < 0.15
    node = Node(value=Fraction(-n if negative else n), text=('-%d' % n) if negative else str(n))
    return node


def combine(op, a, b):
    node = Node(op, a, b)
    if op == '+':
        node.value = a.value + b.value
        node.err = a.err + b.err
    elif op == '-':
        node.value = a.value - b.value
        node.err = a.err + b.err
    elif op == '*':
        node.value = a.value * b.value
        node.err = abs(a.value) * b.err + abs(b.value) * a.err + a.err * b.err
    else:
        if b.value == 0 or abs(b.value) <= 4 * b.err:
            raise Retry()
        node.value = a.value / b.value
        node.err = (a.err + abs(node.value) * b.err) / (abs(b.value) - b.err)
    # the rounding of this operation itself
    node.err += U * (abs(node.value) + node.err)
    return node


def build(rng, depth):
    if depth == 0 or rng.random() < 0.25:
        return leaf(rng)
    op = rng.choice('+-*/')
    return combine(op, build(rng, depth - 1), build(rng, depth - 1))


def text_of(node, rng, parent_prec=0, right=False, first=True):
    if node.op is None:
        t = node.text
        # A negative literal at the very start or after "(" reads as 0 - n:
        # the same value; elsewhere it follows an operator and is a number.
        if t.startswith('-') and rng.random() < 0.5:
            t = '(' + t + ')'
        return t
    prec = PREC[node.op]
    sp = ' ' if rng.random() < 0.3 else ''
    inner = (text_of(node.left, rng, prec, False) + sp + node.op + sp +
             text_of(node.right, rng, prec, True))
    need = prec < parent_prec or (prec == parent_prec and right)
    if need or rng.random() < 0.1:
        return '(' + inner + ')'
    return inner


def decimal(q, digits=40):
    if q == 0:
        return '0'
    sign = '-' if q < 0 else ''
    q = abs(q)
    e = 0
    while q >= 10:
        q /= 10
        e += 1
    while q < 1:
        q *= 10
        e -= 1
    m = round(q * 10**(digits - 1))
    s = str(m)
    if len(s) > digits:  # rounded up to 10.000...
        s = s[:digits]
        e += 1
    return '%s%s.%se%d' % (sign, s[0], s[1:], e)


def main():
    rng = random.Random(20261214)
    out = []
    while len(out) < 1500:
        try:
            node = build(rng, rng.randint(1, 6))
        except Retry:
            continue
        if node.op is None:
            continue
        text = text_of(node, rng)
        if text.startswith('-'):
            text = '(' + text + ')'  # keep the reading of a leading sign simple
        # the literals themselves are read exactly, so the bound stands
        out.append('%s\t%s\t%s' % (text, decimal(node.value), decimal(node.err, 6)))
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
