#!/usr/bin/env python3
"""Splits a host process's profile into what the plug-in's blocks cost and what the host spends.

Record the host while it runs, with call stacks that reach through the host's own libraries:

    perf record --call-graph dwarf,16384 -F 2000 -p <host pid> -o host.data -- sleep 25
    perf script -i host.data -F comm,tid,time,ip,sym,dso > host.txt
    scripts/host-block-profile.py host.txt --frequency 2000 --seconds 25 --blocks-per-second 1500

Figures are percent of one core. Each sample counts once, in the first group its stack falls in,
so the groups add up to the whole. The plug-in's block (everything under the VST3 client's
process call) is then broken down by function, inclusive and self; functions inlined by the
compiler appear under their own names, and a sample taken just after a cache miss is charged to
the instruction after the load, so a miss often shows under the function that follows it.
"""

import argparse
import collections
import re
import sys

FRAME = re.compile(r"\s*[0-9a-f]+\s+(.*?)(\+0x[0-9a-f]+)?\s+\((.*)\)\s*$")

# (group, any of these function names in the stack), first match wins.
GROUPS = [
    ("plug-in: VST3 client process (ours)", ["juce::JuceVST3Component::process"]),
    ("host: plug-in call around it", ["Steinberg::VST3PI::process", "ARDOUR::VST3Plugin::connect_and_run"]),
    ("host: plug-in insert", ["ARDOUR::PluginInsert::run", "ARDOUR::PluginInsert::connect_and_run"]),
    ("host: automation", ["ARDOUR::Automatable::automation_run"]),
    ("host: route output (pan, meter, mix, delivery)", ["ARDOUR::Route::process_output_buffers"]),
    ("host: route input", ["ARDOUR::Route::fill_buffers_with_input"]),
    ("host: route other", ["ARDOUR::Route::run_route", "ARDOUR::Route::no_roll", "ARDOUR::Route::roll"]),
    ("host: ports", ["ARDOUR::PortManager::cycle_start", "ARDOUR::PortManager::cycle_end"]),
    ("host: process graph and its threads", ["ARDOUR::Graph::", "PBD::Semaphore::"]),
]
PLUGIN_ROOT = "juce::JuceVST3Component::process"


def read_samples(lines):
    stack = None
    for line in lines:
        if not line.strip():
            if stack:
                yield stack
            stack = None
        elif not line[0].isspace():
            stack = []
        elif stack is not None:
            match = FRAME.match(line)
            if match:
                stack.append((match.group(1), match.group(3).rsplit("/", 1)[-1]))
    if stack:
        yield stack


def group_of(stack):
    for name, roots in GROUPS:
        for function, _ in stack:
            if any(function == root or (root.endswith("::") and function.startswith(root)) for root in roots):
                return name
    return "other"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("script", help="perf script output (-F comm,tid,time,ip,sym,dso), - for stdin")
    parser.add_argument("--frequency", type=float, required=True, help="perf record's -F")
    parser.add_argument("--seconds", type=float, required=True, help="how long perf recorded")
    parser.add_argument("--blocks-per-second", type=float, default=0.0,
                        help="blocks the host hands all instances together each second, for microseconds a block")
    parser.add_argument("--top", type=int, default=30)
    arguments = parser.parse_args()

    source = sys.stdin if arguments.script == "-" else open(arguments.script, errors="replace")
    samples = list(read_samples(source))
    core = 100.0 / (arguments.frequency * arguments.seconds)  # percent of one core per sample

    def figure(count):
        text = "%7.3f %%" % (count * core)
        if arguments.blocks_per_second > 0:
            seconds_per_block = count / arguments.frequency / arguments.seconds / arguments.blocks_per_second
            text += " %7.2f us/block" % (seconds_per_block * 1e6)
        return text

    print("%d samples, %s in all" % (len(samples), figure(len(samples))))
    groups = collections.Counter(group_of(stack) for stack in samples)
    for name, count in sorted(groups.items(), key=lambda item: -item[1]):
        print("  %-48s %s" % (name, figure(count)))

    inclusive = collections.Counter()
    own = collections.Counter()
    blocks = 0
    for stack in samples:
        depth = next((i for i, (function, _) in enumerate(stack) if function == PLUGIN_ROOT), -1)
        if depth < 0:
            continue
        blocks += 1
        for function in {function for function, _ in stack[: depth + 1]}:
            inclusive[function] += 1
        own["%s [%s]" % stack[0]] += 1
    print("\nThe plug-in's block: %s" % figure(blocks))
    print(" inclusive:")
    for function, count in inclusive.most_common(arguments.top):
        print("  %s  %s" % (figure(count), function[:140]))
    print(" self:")
    for function, count in own.most_common(arguments.top):
        print("  %s  %s" % (figure(count), function[:140]))


if __name__ == "__main__":
    main()
