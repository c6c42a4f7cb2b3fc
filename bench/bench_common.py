#!/usr/bin/python3
# bench_common.py - small pieces the benchmark scripts share: taking an option out of the command
# line and the CPU time a running process has used. Imported by the scripts under bench/.
import os


def take_option(args, name, default):
    """The value after name in args (both taken out of args), or default when name is absent."""
    if name in args:
        i = args.index(name)
        value = args[i + 1]
        del args[i:i + 2]
        return value
    return default


def process_cpu(pid):
    """User + system CPU seconds of a running process, all its threads."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
