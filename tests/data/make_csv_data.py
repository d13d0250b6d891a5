#!/usr/bin/env python3
"""Makes the CSV files the tests read (tests/data/), with synthetic values.

airquality.csv has the shape of a daily air-quality table exported with R's
write.csv: a header of quoted names, an unnamed first column of quoted row
names, a quoted date column, numeric columns with NA cells, and month and day
columns. airquality.txt holds the same numeric columns as white-space
separated text, one line per variable (Ozone, Solar.R, Wind, Temp, Month,
Day), so that a test can read both and compare them value by value.

lagged.csv holds a driver x and a follower y = x one step earlier, plus a
date column, without missing values.

Run from the repository root; the output is fixed by the seeds below.
"""
import datetime
import random


def airquality(rng):
    day = datetime.date(1973, 5, 1)
    rows = []
    while day <= datetime.date(1973, 9, 30):
        ozone = rng.randint(1, 168) if rng.random() > 0.24 else None
        solar = rng.randint(7, 334) if rng.random() > 0.05 else None
        wind = round(rng.uniform(1.7, 20.7), 1)
        temp = rng.randint(56, 97)
        rows.append((day.isoformat(), ozone, solar, wind, temp, day.month,
                     day.day))
        day += datetime.timedelta(days=1)
    return rows


def cell(v):
    return "NA" if v is None else str(v)


def main():
    rng = random.Random(1973)
    rows = airquality(rng)
    names = ["Ozone", "Solar.R", "Wind", "Temp", "Month", "Day"]
    with open("tests/data/airquality.csv", "w") as f:
        f.write(",".join('"%s"' % n for n in ["", "Date"] + names) + "\n")
        for i, row in enumerate(rows, 1):
            f.write('"%d","%s",' % (i, row[0]) +
                    ",".join(cell(v) for v in row[1:]) + "\n")
    with open("tests/data/airquality.txt", "w") as f:
        for column in range(1, 7):
            f.write(" ".join(cell(row[column]) for row in rows) + "\n")

    rng = random.Random(11)
    n = 400
    x = [round(rng.random(), 3) for _ in range(n)]
    y = [round(rng.random(), 3)] + x[:-1]
    start = datetime.date(2020, 1, 1)
    with open("tests/data/lagged.csv", "w") as f:
        f.write("date,x,y\n")
        for t in range(n):
            day = start + datetime.timedelta(days=t)
            f.write("%s,%s,%s\n" % (day.isoformat(), x[t], y[t]))


if __name__ == "__main__":
    main()
