#!/usr/bin/env python3
"""The co_await check on small sources: named operands pass, temporaries are refused with their line."""
import importlib.util
import os
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), '..', '..', 'tools', 'coawait_check', 'check_coawait.py')
spec = importlib.util.spec_from_file_location('check_coawait', SCRIPT)
check_coawait = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_coawait)


class CoAwaitCheckTest(unittest.TestCase):
    def test_named_operands_pass(self):
        source = '''
            auto task = run(std::string("x"));
            co_await task;
            const auto value = co_await std::move(task);
            if (!co_await std::move(waiting)) {}
            co_return co_await std::move(m_pending);
            auto operator co_await() const { return m_completion.operator co_await(); }
            // co_await run(std::string("x")); in a comment
            log("co_await f()");
        '''
        self.assertEqual(check_coawait.check_text(source), [])

    def test_temporaries_are_refused_with_their_line(self):
        source = 'co_await run(std::string("x"));\n' \
                 'co_await Awaiter{state};\n' \
                 'const auto reply = co_await\n    m_transport->postRequest(frame);\n' \
                 'co_await entry.step();\n'
        self.assertEqual(check_coawait.check_text(source), [1, 2, 3, 5])


if __name__ == '__main__':
    unittest.main()
