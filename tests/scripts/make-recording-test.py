#!/usr/bin/python3
"""The input recording maker against the file layout: the counters, byte 569 and the records sit
at their offsets (frame 0 port 1 at 588, frame 2 port 0 at 642), buttons are active low in their
bits, sticks and pressures in their bytes, a frame far out makes a sparse file, and a printed file
makes the same file again.
Usage: make-recording-test.py"""
import importlib.util
import io
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing is written beside the scripts
MAKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "fixtures",
                     "recording", "make-recording.py")


def load_maker():
    spec = importlib.util.spec_from_file_location("make_recording", MAKER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


maker = load_maker()
REST = "ffff7f7f7f7f" + "00" * 12


class Layout(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "recording.bin")

    def tearDown(self):
        self.folder.cleanup()

    def make(self, text):
        maker.write(maker.parse_script(text), self.path)
        with open(self.path, "rb") as source:
            return source.read()

    def test_counters_spare_byte_and_record_offsets(self):
        data = self.make("header 0x11\nbyte569 0x22\nundo 7\n"
                         "frame 0 port 1 raw=" + bytes(range(1, 19)).hex() + "\n"
                         "frame 2 port 0 raw=" + bytes(range(101, 119)).hex() + "\n")
        self.assertEqual(len(data), 570 + 36 * 3)
        self.assertEqual(data[:561], b"\x11" * 561)
        self.assertEqual(struct.unpack_from("<II", data, 561), (3, 7))
        self.assertEqual(data[569], 0x22)
        self.assertEqual(data[588:606], bytes(range(1, 19)))
        self.assertEqual(data[642:660], bytes(range(101, 119)))
        self.assertEqual(data[570:588].hex(), REST)  # frame 0, port 0: a pad at rest
        self.assertEqual(data[606:642].hex(), REST * 2)

    def test_record_bytes(self):
        cases = [  # frame statement items, the record
            ("", REST),
            ("buttons=Left", "7fff7f7f7f7f" + "00" * 12),
            ("buttons=Select,Start,L3,R3", "f0ff7f7f7f7f" + "00" * 12),
            ("buttons=Up,Down,Right", "8fff7f7f7f7f" + "00" * 12),
            ("buttons=Square,L2", "ff7e7f7f7f7f" + "00" * 12),
            ("buttons=Cross:255,Start", "f7bf7f7f7f7f" + "000000000000ff" + "00" * 5),
            ("buttons=Triangle,Circle,R1,L1,R2", "ffc17f7f7f7f" + "00" * 12),
            ("right=1,2 left=3,4", "ffff01020304" + "00" * 12),
            ("pressures=Right:1,Left:2,Up:3,Down:4,Triangle:5,Circle:6,Cross:7,Square:8,L1:9,R1:10,"
             "L2:11,R2:12", "ffff7f7f7f7f" + bytes(range(1, 13)).hex()),
        ]
        for items, record in cases:
            with self.subTest(items):
                self.assertEqual(maker.make_record(items.split()).hex(), record)
                self.assertEqual(maker.make_record(maker.describe(bytes.fromhex(record))).hex(), record)

    def test_printed_file_makes_the_same_file(self):
        original = self.make("header 0x33\nbyte569 0\ntotal 9\nundo 2\nframes 5\n"
                             "frame 1-3 port 0 buttons=Cross:200,R3 left=0,255\n"
                             "frame 4 port 1 pressures=L2:17 right=128,126\n"
                             "frame 0 port 1 raw=" + "00" * 18 + "\n")
        printed = io.StringIO()
        maker.print_recording(self.path, out=printed)
        self.assertIn("frame 2 port 0 buttons=R3,Cross pressures=Cross:200 left=0,255\n",
                      printed.getvalue())
        self.assertEqual(self.make(printed.getvalue()), original)

    def test_frame_sixty_million_is_sparse(self):
        data_at = maker.record_offset(60000000, 1)
        self.assertEqual(data_at, 570 + 36 * 60000000 + 18)
        maker.write(maker.parse_script("sparse\nframe 60000000 port 1 buttons=Cross\n"), self.path)
        status = os.stat(self.path)
        self.assertEqual(status.st_size, 570 + 36 * 60000001)
        self.assertLess(status.st_blocks * 512, 1 << 20)
        with open(self.path, "rb") as source:
            self.assertEqual(struct.unpack("<I", source.read(570)[561:565])[0], 60000001)
            source.seek(data_at)
            self.assertEqual(source.read().hex(), "ffbf7f7f7f7f" + "00" * 12)

    def test_damaged_files_and_bad_scripts(self):
        for cut in (0, 569, 570 + 36 + 7):
            with self.subTest(cut):
                self.assertEqual(len(self.make(f"frames 3\ntotal 10\ntruncate {cut}\n")), cut)
        for text in ("frame 1 port 2", "frame 1 port 0 buttons=Home", "frame 1 port 0 buttons=Start:9",
                     "frame 1 port 0 raw=00", "frames", "rewind 3"):
            with self.subTest(text), self.assertRaisesRegex(ValueError, "line 2"):
                maker.parse_script("undo 1\n" + text)

    def test_command_line(self):
        subprocess.run([sys.executable, MAKER, "-", self.path], input="frame 1 port 0 buttons=Up\n",
                       text=True, check=True)
        printed = subprocess.run([sys.executable, MAKER, "--print", self.path, "--frames", "1-1"],
                                 capture_output=True, text=True, check=True).stdout
        self.assertEqual(printed, "header 0x48\nbyte569 0xa5\ntotal 2\nundo 0\nframes 2\n"
                                  "frame 1 port 0 buttons=Up\nframe 1 port 1\n")


if __name__ == "__main__":
    unittest.main()
