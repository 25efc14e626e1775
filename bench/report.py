#!/usr/bin/env python3
"""Turns the result files of one run (bench/run.sh) into one Markdown table.

Every figure is the median of the repetitions of that run; every ratio is Mirvo's figure
over the baseline's, both measured in the same run.

    report.py RESULT_DIR
"""
import glob
import json
import os
import statistics
import sys


def load(directory, name):
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, unit=''):
    if value is None:
        return '—'
    if abs(value) >= 100:
        text = f'{value:.0f}'
    elif abs(value) >= 10:
        text = f'{value:.1f}'
    elif abs(value) >= 1:
        text = f'{value:.2f}'
    else:
        text = f'{value:.3f}'
    return text + unit


rows = []


def row(figure, mirvo, baseline, unit='', target='—', met=None, lower_is_better=True):
    ratio = mirvo / baseline if mirvo is not None and baseline not in (None, 0) else None
    if callable(met):
        met = met(mirvo, ratio)
    rows.append((figure, fmt(mirvo, unit), fmt(baseline, unit),
                 '—' if ratio is None else (f'{ratio:.2f}×' if ratio >= 0.1 else f'{ratio:.2g}×'), target,
                 '—' if met is None else ('yes' if met else '**no**')))


def startup(directory):
    times = {'mirvo': [], 'bare': [], 'roster': []}
    for path in sorted(glob.glob(os.path.join(directory, 'startup-[0-9]*.json'))):
        with open(path) as f:
            for result in json.load(f)['results']:
                command = result['command']
                key = ('bare' if 'bare_window' in command
                       else 'roster' if 'startup-roster' in command else 'mirvo')
                times[key].extend(t * 1000 for t in result['times'])
    if times['mirvo'] and times['bare']:
        row(f'Start-up: exec → first frame drawn, ms (n={len(times["mirvo"])})',
            med(times['mirvo']), med(times['bare']), target='≤ 1.15×',
            met=lambda m, r: r is not None and r <= 1.15)
    if times['roster'] and times['bare']:
        row('Start-up: exec → state file\'s roster (30 students) drawn, vs bare first frame, ms',
            med(times['roster']), med(times['bare']), target='≤ 1.3×',
            met=lambda m, r: r is not None and r <= 1.3)
    path = os.path.join(directory, 'startup-steps.jsonl')
    if os.path.exists(path):
        runs = {0: [], 30: []}
        with open(path) as f:
            for line in f:
                if line.startswith('{'):
                    steps = json.loads(line)['startup_steps']
                    runs[steps.get('rows', 0)].append(steps)
        for rows_wanted, samples in runs.items():
            if not samples:
                continue
            names = sorted({k for s in samples for k in s if k != 'rows'},
                           key=lambda k: med([s.get(k) for s in samples]))
            for name in names:
                row(f'Start-up step ({rows_wanted} students in the state file): {name}, ms since exec',
                    med([s.get(name) for s in samples]), None)


def serving(directory):
    data = load(directory, 'serving.json')
    if not data:
        return
    cpu = {}
    for b in data['benchmarks']:
        if b.get('aggregate_name') != 'median':
            continue
        kind, key = b['run_name'].split('/', 1)
        cpu[(kind, '/' + key)] = b['cpu_time'] / 1000.0  # ns → µs
    keys = sorted({k for _, k in cpu})
    pictures = [k for k in keys if k.endswith('.webp')]
    balloons = [k for k in pictures if 'balon' in k]
    def total(kind, ks):
        return sum(cpu[(kind, k)] for k in ks)
    row('Serving index.html: resolve + decode vs copy, µs CPU',
        cpu[('answer', '/index.html')], cpu[('copy', '/index.html')])
    row('Serving arkaplan.webp: resolve + decode vs copy, µs CPU',
        cpu[('answer', '/assets/arkaplan.webp')], cpu[('copy', '/assets/arkaplan.webp')],
        target='near copy (≤ 2×)', met=lambda m, r: r is not None and r <= 2)
    row(f'Serving the {len(balloons)} balloon pictures, sum, µs CPU',
        total('answer', balloons), total('copy', balloons),
        target='near copy (≤ 2×)', met=lambda m, r: r is not None and r <= 2)
    row(f'Serving all {len(keys)} resources, sum, µs CPU',
        total('answer', keys), total('copy', keys))


def save(directory):
    data = load(directory, 'save.json')
    if not data:
        return
    for label in ('1MB', '10MB'):
        d = data['save'][label]
        size = label.replace('MB', ' MB')
        n = len(d['page_ms'])
        row(f'save_state {size}: page, send → answer, vs plain write + rename, ms (n={n})',
            med(d['page_ms']), med(d['write_rename_ms']))
        row(f'save_state {size}: UI thread longest block, vs plain write + rename, ms',
            med(d['ui_longest_dispatch_ms']), med(d['write_rename_ms']))
        row(f'save_state {size}: page longest frame gap, ms',
            med(d['page_longest_frame_gap_ms']), None)


def keystroke(directory):
    data = load(directory, 'keystroke.json')
    if not data:
        return
    k = data['keystroke']
    def figure(case, name):
        return med(k[case][name]) if case in k else None
    scaled = figure('scaled', 'input_to_save_ms')
    n = len(k['scaled']['input_to_save_ms'])
    row(f'Keystroke, 30 scaled photos vs raw 4000×3000: input → save() returned, ms (n={n})',
        scaled, figure('raw', 'input_to_save_ms'), target='< 8 ms',
        met=lambda m, r: m is not None and m < 8)
    row('Keystroke, 30 scaled photos vs no photos: input → save() returned, ms',
        scaled, figure('no_photos', 'input_to_save_ms'))
    row('Keystroke, 30 scaled photos vs whole text made afresh: key press → save() returned, ms',
        figure('scaled', 'key_to_save_ms'), figure('scaled_whole_text', 'key_to_save_ms'),
        target='< 8 ms', met=lambda m, r: m is not None and m < 8)
    row('Keystroke, 30 scaled photos vs no photos: key press → save() returned, ms',
        figure('scaled', 'key_to_save_ms'), figure('no_photos', 'key_to_save_ms'))
    row('Keystroke, 30 scaled photos vs whole text made afresh: UI thread longest block, ms',
        figure('scaled', 'ui_longest_dispatch_ms'), figure('scaled_whole_text', 'ui_longest_dispatch_ms'),
        target='< 8 ms', met=lambda m, r: m is not None and m < 8)
    row('Keystroke, 30 scaled photos vs no photos: UI thread CPU in its longest block, ms',
        figure('scaled', 'ui_longest_dispatch_cpu_ms'), figure('no_photos', 'ui_longest_dispatch_cpu_ms'),
        target='< 8 ms', met=lambda m, r: m is not None and m < 8)
    parts = k.get('scaled_save_parts', [])
    if parts and 'post' in parts[0]:
        part = lambda name: med([p[name] for p in parts])
        row('One save, 30 scaled photos: stored text made, kept part vs whole text, ms',
            part('stringify'), part('stringifyFull'))
        row('One save, 30 scaled photos: posting save_state (page side), ms', part('post'), None)
        row('One save, 30 scaled photos: local storage write, ms', part('localStorage'), None)
        if 'localStorageChanged' in parts[0]:
            row('One save, 30 scaled photos: local storage write of a changed text, vs the same text, ms',
                part('localStorageChanged'), part('localStorage'))


def flight_path(data, label, least):
    """Rows of one flight run: Mirvo against the bare page and the empty frame loop."""
    for count in sorted((k for k in data if k.isdigit()), key=int):
        runs = data[count]
        n = len(runs['mirvo'])
        def m(variant, key):
            return med([r.get(key) for r in runs.get(variant, [])]) if variant in runs else None
        last = count == '64'
        row(f'Flight{label}, {count} balloons: frames per second, vs bare page (n={n})',
            m('mirvo', 'fps'), m('bare', 'fps'), target=f'≥ {least}×',
            met=lambda v, r: r is not None and r >= least)
        if 'mirvo_celebration' in runs:
            row(f'Flight{label}, {count} balloons, during "Herkes uçtu!": frames per second, vs bare page',
                m('mirvo_celebration', 'fps'), m('bare', 'fps'), target=f'≥ {least}×',
                met=lambda v, r: r is not None and r >= least)
        if 'bare_wrapped' in runs:
            row(f'Flight{label}, {count} balloons: bare page with each picture in a painted layer, '
                'web process CPU per frame, vs bare page, ms',
                m('bare_wrapped', 'webCpuMsPerFrame'), m('bare', 'webCpuMsPerFrame'))
        row(f'Flight{label}, {count} balloons: frames per second, vs empty frame loop',
            m('mirvo', 'fps'), m('empty', 'fps'), target='≥ 0.8×' if last else '—',
            met=(lambda v, r: r is not None and r >= 0.8) if last else None)
        row(f'Flight{label}, {count} balloons: 95th-percentile frame gap, vs empty frame loop, ms',
            m('mirvo', 'p95GapMs'), m('empty', 'p95GapMs'), target='≤ 2×' if last else '—',
            met=(lambda v, r: r is not None and r <= 2) if last else None)
        row(f'Flight{label}, {count} balloons: bare page 95th-percentile frame gap, vs empty frame loop, ms',
            m('bare', 'p95GapMs'), m('empty', 'p95GapMs'))
        row(f'Flight{label}, {count} balloons: web process CPU per frame, vs bare page, ms',
            m('mirvo', 'webCpuMsPerFrame'), m('bare', 'webCpuMsPerFrame'))
        if 'mirvo_css' in runs:
            row(f'Flight{label}, {count} balloons, trial style sheet: frames per second, vs bare page',
                m('mirvo_css', 'fps'), m('bare', 'fps'), target=f'≥ {least}×',
                met=lambda v, r: r is not None and r >= least)
            row(f'Flight{label}, {count} balloons, trial style sheet: web process CPU per frame, vs Mirvo, ms',
                m('mirvo_css', 'webCpuMsPerFrame'), m('mirvo', 'webCpuMsPerFrame'))
        row(f'Flight{label}, {count} balloons: tick per frame (wrapped), ms',
            m('mirvo', 'tickMs'), None, target='< 0.5 ms' if last else '—',
            met=(lambda v, r: v is not None and v < 0.5) if last else None)
    pss = data.get('pss_kib_30') or {}
    if pss.get('mirvo'):
        n = len(pss['mirvo'])
        row(f'Web process PSS{label}, 30 balloons flying, vs bare page moving 30 pictures, MiB (n={n})',
            med(pss['mirvo']) / 1024, med(pss['bare']) / 1024)
        row(f'Web process PSS{label}, 30 balloons flying, vs the same class waiting, MiB',
            med(pss['mirvo']) / 1024, med(pss['mirvo_waiting']) / 1024)


def flight(directory):
    for name, key, label, least in (('flight.json', 'flight', '', 0.95),
                                    ('flight-software.json', 'flight_software', ' (software)', 0.8)):
        data = load(directory, name)
        if data:
            flight_path(data[key], label, least)


def flight_against(directory, name, variant, what, baseline, least):
    """30 balloons in the variant `variant` of the flight, against the same flight without it."""
    data = load(directory, name)
    if not data:
        return
    runs = data['flight']['30']
    n = len(runs['mirvo'])
    def m(v, key):
        return med([r.get(key) for r in runs[v]])
    row(f'Flight, 30 balloons {what}: frames per second, vs {baseline} (n={n})',
        m(variant, 'fps'), m('mirvo', 'fps'), target=f'≥ {least}×',
        met=lambda v, r: r is not None and r >= least)
    row(f'Flight, 30 balloons {what}: web process CPU per frame, vs {baseline}, ms',
        m(variant, 'webCpuMsPerFrame'), m('mirvo', 'webCpuMsPerFrame'))


def flight_dusk(directory):
    """30 balloons under a running timer's dusk, against the same flight without a timer."""
    flight_against(directory, 'flight-dusk.json', 'mirvo_dusk', 'under the timer\'s dusk', 'no timer', 0.95)


def flight_groups(directory):
    """30 balloons in six groups, marked and counted in the legend, against the same flight
    without groups."""
    flight_against(directory, 'flight-groups.json', 'mirvo_groups', 'in 6 groups', 'no groups', 0.95)


def waiting(directory):
    data = load(directory, 'waiting.json')
    if not data:
        return
    for count in sorted(data['waiting'], key=int):
        runs = data['waiting'][count]
        n = len(runs['mirvo'])
        row(f'Waiting area, {count} students: "▶ Başlat" → first frame, vs bare page adding {count} pictures, ms (n={n})',
            med([r['firstFrameMs'] for r in runs['mirvo']]), med([r['firstFrameMs'] for r in runs['bare']]))
        row(f'Waiting area, {count} students: "▶ Başlat" → every picture decoded, vs bare page, ms',
            med([r['decodedMs'] for r in runs['mirvo']]), med([r['decodedMs'] for r in runs['bare']]))


def reload(directory):
    data = load(directory, 'reload.json')
    if not data:
        return
    n = len(data['kill_ms'])
    row(f'Page back after its web process was killed vs an ordinary reload: → roster drawn, ms (n={n})',
        med(data['kill_ms']), med(data['reload_ms']), target='within 3 s',
        met=lambda mirvo, ratio: mirvo is not None and mirvo <= 3000)


def watch(directory):
    path = os.path.join(directory, 'watch-idle.jsonl')
    if os.path.exists(path):
        with open(path) as f:
            samples = [json.loads(line) for line in f if line.strip()]
        n = len(samples) // 2
        for key, name in (('uiCorePercent', 'UI'), ('webCorePercent', 'web')):
            on = med([s[key] for s in samples if s['watch']])
            off = med([s[key] for s in samples if not s['watch']])
            row(f'Idle CPU of the {name} process, the page question on vs off, % of a core (n={n})',
                on, off, target='on − off < 1 % of a core',
                met=lambda mirvo, ratio, off=off: None if mirvo is None else mirvo - off < 1)
    data = load(directory, 'watch-busy.json')
    if data:
        for part, name in (('import', 'importing'), ('start', '"▶ Başlat" with')):
            row(f'Longest wait for the page\'s answer, {name} 200 students with photos, '
                'vs the hang limit, ms', data[part]['longestAnswerMs'], 10000,
                target='≤ 0.5× (the limit well above it)',
                met=lambda mirvo, ratio: ratio is not None and ratio <= 0.5)


def memory(directory):
    data = load(directory, 'memory.json')
    if not data:
        return
    m = data['memory']
    n = len(m['mirvo'])
    for kind in ('pss', 'rss'):
        for proc, name in (('ui', 'UI'), ('web', 'web'), ('network', 'network')):
            mine = med([s.get(proc, {}).get(kind) for s in m['mirvo']])
            base = med([s.get(proc, {}).get(kind) for s in m['bare']])
            row(f'Idle {kind.upper()}, {name} process, vs bare window, MiB (n={n})',
                None if mine is None else mine / 1024, None if base is None else base / 1024)
        def total(samples):
            return med([sum(s.get(p, {}).get(kind, 0) for p in ('ui', 'web', 'network'))
                        for s in samples])
        row(f'Idle {kind.upper()}, three processes together, MiB',
            total(m['mirvo']) / 1024, total(m['bare']) / 1024)


def shelf(directory):
    data = load(directory, 'shelf-list.json')
    if data:
        n = len(data['page_ms'])
        mb = data['bytes'] / 1e6
        row(f'Shelf, {data["classes"]} classes of {data["students"]} photo-students ({mb:.0f} MB): '
            f'list_classes from the page, vs the files read and parsed in a plain loop, ms (n={n})',
            med(data['page_ms']), med(data['plain_ms']), target='≤ 200 ms',
            met=lambda mine, ratio: mine <= 200)
        row('Shelf list: UI thread longest block meanwhile, ms', med(data['ui_longest_dispatch_ms']),
            None, target='≤ 16 ms', met=lambda mine, ratio: mine <= 16)
    data = load(directory, 'shelf-panel.json')
    if data:
        n = len(data['open']['ms'])
        idle_gap = med(data['idle']['longest_gap_ms'])
        label = f'{data["classes"]} classes of {data["students"]} photo-students'
        row(f'Sınıflarım, {label}: panel opened, longest frame gap, vs the idle page, ms (n={n})',
            med(data['open']['longest_gap_ms']), idle_gap, target='≤ 300 ms',
            met=lambda mine, ratio: mine <= 300)
        row(f'Sınıflarım, {label}: a switch, longest frame gap, vs the idle page, ms',
            max(data['switch']['longest_gap_ms']), idle_gap, target='≤ 300 ms (the worst)',
            met=lambda mine, ratio: mine <= 300)
        row(f'Sınıflarım, {label}: panel opened until listed / a switch until done, ms',
            med(data['open']['ms']), med(data['switch']['ms']))


def class_list(directory):
    data = load(directory, 'list-import.json')
    if data:
        n = len(data['open_ms'])
        label = f'a school\'s .xls of {data["classes"]} classes ({data["file_bytes"] / 1e3:.0f} KB)'
        row(f'List import, {label}: opened with the program (the host reads it, then openListFile) '
            f'→ preview drawn, vs the sheet reader alone, ms (n={n})',
            med(data['open_ms']), med(data['reader_ms']), target='≤ 1 s',
            met=lambda mine, ratio: mine <= 1000)
        if 'host_read_ms' in data:
            row('List import: of that, the host\'s read through the sandboxed reader, ms',
                med(data['host_read_ms']), med(data['reader_ms']))
        row('List import: longest frame gap while the preview comes, ms',
            med(data['open_longest_gap_ms']), None, target='≤ 100 ms',
            met=lambda mine, ratio: mine <= 100)
        row('List import: UI thread longest block while the preview comes, ms',
            med(data['open_ui_longest_ms']), None)
        row(f'List import, Aktar of the {data["classes"]} classes: → last write_class answered and the '
            'preview closed, vs the same class texts through write_class one after another, ms',
            med(data['aktar_ms']), med(data['write_ms']), target='≤ 3 s',
            met=lambda mine, ratio: mine <= 3000)
        row('List import, Aktar: longest frame gap meanwhile, ms', med(data['aktar_longest_gap_ms']), None)
    data = load(directory, 'school-files.json')
    if data:
        n = len(data['first_ms'])
        label = (f'the school\'s folder of {data["files"]} file(s) ({data["sheet_files"]} spreadsheet(s), '
                 f'{data["classes"]} classes, {data["bytes"] / 1e3:.0f} KB)')
        row(f'School files, {label}: list_school_files and read_school_file of every file from the '
            f'page, the first time, vs the sheet reader alone on the same files, ms (n={n})',
            med(data['first_ms']), med(data['reader_ms']), target='≤ 1 s with the page\'s draw')
        row('School files: the first time, vs read_sheet of the same bytes from the page '
            '(a list chosen by hand), ms', med(data['first_ms']), med(data['read_sheet_ms']))
        row('School files: once read, list_school_files alone (the ids unchanged), '
            'vs readdir and fstatat of the folder here, ms',
            med(data['again_ms']), med(data['plain_list_ms']), target='≤ 150 ms with the page\'s draw')
        row('School files: UI thread longest block, the first time, ms', med(data['first_ui_longest_ms']), None)
        row('School files: UI thread longest block, once read, ms', med(data['again_ui_longest_ms']), None)
        if data.get('panel_first_ms'):
            row('School files: Sınıflarım opened → its school part drawn, the first time, ms',
                med(data['panel_first_ms']), None, target='≤ 1 s', met=lambda mine, ratio: mine <= 1000)
            row('School files: the same once read, ms', med(data['panel_again_ms']), None,
                target='≤ 150 ms', met=lambda mine, ratio: mine <= 150)
            row('School files: longest frame gap while the school part comes, first time / once read, ms',
                max(med(data['panel_first_gap_ms']), med(data['panel_again_gap_ms'])), None,
                target='≤ 100 ms', met=lambda mine, ratio: mine <= 100)
    data = load(directory, 'list-photos.json')
    if data:
        n = len(data['preview_ms'])
        source = 'the reader\'s .xls' if data['from_file'] else 'a grid made in the page'
        label = (f'a grade\'s photo list of {data["branches"]} × {data["children"]} children '
                 f'({data["photos"]} photos, {data["photo_bytes"] / 1e6:.1f} MB in base64; {source})')
        row(f'Photo list, {label}: → preview drawn, vs its grid\'s JSON parsed alone, ms (n={n})',
            med(data['preview_ms']), med(data['parse_ms']), target='≤ 2 s',
            met=lambda mine, ratio: mine <= 2000)
        row('Photo list: → the last of the preview\'s faces drawn, ms', med(data['faces_ms']), None)
        row('Photo list: longest frame gap while the preview and its faces come, ms',
            med(data['preview_longest_gap_ms']), None, target='≤ 100 ms',
            met=lambda mine, ratio: mine <= 100)
        row('Photo list: UI thread longest block while the preview comes, ms',
            med(data['preview_ui_longest_ms']), None)
        baseline = [s + w for s, w in zip(data['shrink_ms'], data['write_ms'])]
        row(f'Photo list, Aktar of its {data["branches"]} classes: → every photo shrunk and its class written, '
            'vs the same photos through shrinkPhoto one after another and the class texts written again, ms',
            med(data['aktar_ms']), med(baseline), target='≤ 10 s',
            met=lambda mine, ratio: mine <= 10000)
        row('Photo list, Aktar: longest frame gap meanwhile, ms', med(data['aktar_longest_gap_ms']), None,
            target='≤ 100 ms', met=lambda mine, ratio: mine <= 100)
    data = load(directory, 'groups-draw.json')
    if data:
        per = data['calls_per_round']
        calls = len(data['shape_ms']) * per
        label = (f'{data["children"]} children in {data["groups"]} groups, {data["pairs"]} pairs apart '
                 'and a last draw')
        row(f'Groups draw, {label}: shapeGroups per call, vs dealGroups, ms '
            f'(n={calls} calls, in rounds of {per})',
            med(data['shape_ms']), med(data['deal_ms']), target='≤ 30 ms',
            met=lambda mine, ratio: mine <= 30)
        row(f'Groups draw, {label}: longest single shapeGroups call, vs dealGroups\'s, ms (to 1 ms)',
            data['shape_longest_ms'], data['deal_longest_ms'], target='≤ 30 ms',
            met=lambda mine, ratio: mine <= 30)


def main():
    directory = sys.argv[1]
    for part in (startup, serving, save, keystroke, flight, flight_dusk, flight_groups, waiting,
                 reload, watch, shelf, class_list, memory):
        part(directory)
    print('| Figure | Mirvo | Baseline | Ratio | Target | Met? |')
    print('|---|---:|---:|---:|---|---|')
    for r in rows:
        print('| ' + ' | '.join(r) + ' |')


if __name__ == '__main__':
    main()
