#!/usr/bin/env python3
"""Writes a state file of a class with photos, as the page stores it, for the start-up benchmark.

    state_file.py PATH STUDENTS PHOTO_CHARS
"""
import json
import random
import sys

BALLOONS = ['balon1', 'balon2', 'balon10', 'balon11', 'balon12', 'balon13', 'balon14', 'balon15',
            'balon16', 'balon17', 'balon18', 'balon19', 'balon20', 'balon22', 'balon23', 'balon24']
ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'


def main():
    path, count, photo_chars = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(1)
    students = []
    for i in range(count):
        photo = ('data:image/jpeg;base64,' + ''.join(rng.choice(ALPHABET) for _ in range(photo_chars))
                 if photo_chars > 0 else '')
        students.append({'id': f's{i}', 'name': f'Öğrenci {i + 1}', 'photo': photo,
                         'balloon': BALLOONS[i % len(BALLOONS)]})
    text = json.dumps({'className': '1-H', 'students': students}, ensure_ascii=False,
                      separators=(',', ':'))
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main()
