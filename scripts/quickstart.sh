#!/usr/bin/env bash
# Installs what is needed, builds build/quorvane and the Python module
# (build/python/quorvane), and runs the command on the shipped example: five
# sensors with a known causal structure (see README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target quorvane quorvane_python

mkdir -p build/example
echo "gamma per pair (rows) and delay 1, 2, 3 (columns):"
./build/quorvane -f examples/sensors.txt -N examples/sensors.names -p 0.5 \
  -B 1 -E 3 -y true -l build/example/result.log -q --seed 1 \
  --table build/example/table.csv --network build/example/network.json \
  --network-graph build/example/network.svg -g 0.05 \
  | paste -d' ' examples/pairs.txt -
echo
echo "strongest pairs (largest gamma over the delays), from build/example/table.csv:"
/usr/bin/python3 - build/example/table.csv <<'PY'
import sys
import pandas
table = pandas.read_csv(sys.argv[1])
ran = table[table["status"] == "ok"]
best = ran.loc[ran.groupby(["source", "target"])["gamma"].idxmax()]
for row in best.sort_values("gamma", ascending=False).head(5).itertuples():
    print(f"  {row.source:>12} -> {row.target:<12} delay {row.delay}"
          f"  gamma {row.gamma:.3f}")
PY
echo "network: build/example/network.json, drawn in build/example/network.svg"
./build/quorvane -f examples/sensors.txt -N examples/sensors.names -p 0.5 \
  -k "0:1" -d 1 -a -w build/example/ -q --seed 1
echo "drawing: build/example/model_pressure_flow_DEL_1.png"
echo "Python module: PYTHONPATH=build/python /usr/bin/python3 examples/python/sensor_network.py"
