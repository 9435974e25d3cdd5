#!/usr/bin/env bash
# Fills a new site's database with a history to measure pages against: EMPLOYEES employees
# (one manager for every 20, who manages itself and the next 19) and, for each of WEEKS weeks,
# one timesheet with 2 rows and one expense report with 3 items and a justification per
# employee. Every week but the last is approved and exported; of the last week, the odd
# employees' records are approved and wait for export, the others wait for approval.
# Every employee logs in as "empN" (N from 2) with the administrator's password.
# A quick bench helper, not a site tool: bash bench/fill_history.sh SITE WEEKS [EMPLOYEES]
set -euo pipefail
site=$1
weeks=$2
employees=${3:-1000}
db="$site/db/Tallibox.mdb"
[ -f "$db" ] || { echo "no database at $db (make the site with tallibox-admin create)"; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed (apt-get install sqlite3)"; exit 1; }

# Record k of week w belongs to employee k + 2 and has the identifier w * EMPLOYEES + k + 1.
sqlite3 "$db" >/dev/null <<SQL
PRAGMA journal_mode = DELETE;
PRAGMA synchronous = OFF;
PRAGMA cache_size = -1000000;
PRAGMA temp_store = MEMORY;
BEGIN;
INSERT INTO ClientProfiles (ProfileID, Client, Engagement, Bill, Charge, Rate, Comments)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
SELECT i, 'Client ' || i, 'Engagement ' || i, 1, 'Hourly', 1000000, '' FROM n;

INSERT INTO Employees (EmployeeID, FirstName, LastName, EmployeeNumber, Title, Department,
  ManagerID, EmailName, WorkPhone, Extension, Username, Password, Corporation, CostCenter,
  AccessLevel, RateAccess)
WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < $employees - 1)
SELECT k + 2, 'First' || k, 'Last' || k, 'E' || (10000 + k), 'Consultant', '2',
  (k / 20) * 20 + 2, 'emp' || (k + 2) || '@example.com', '5551234567', '12', 'emp' || (k + 2),
  (SELECT Password FROM Employees WHERE EmployeeID = 1), 'Corp', 'CC' || (k % 7),
  CASE WHEN k % 20 = 0 THEN 'Manager' ELSE 'User' END, 0
FROM n;

INSERT INTO Timesheets (TimesheetID, EmployeeID, DateSubmitted, TotalHours, TotalPay, Approved,
  DateApproved, Interfaced, DateInterfaced)
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $weeks * $employees - 1),
  r AS (SELECT i, i / $employees AS w, i % $employees AS k FROM n)
SELECT i + 1, k + 2, date('2007-01-07', '+' || (7 * w) || ' days'), 400000, 40000000,
  CASE WHEN w < $weeks - 1 OR k % 2 = 1 THEN 1 ELSE 0 END,
  CASE WHEN w < $weeks - 1 OR k % 2 = 1 THEN date('2007-01-07', '+' || (7 * w + 8) || ' days') END,
  CASE WHEN w < $weeks - 1 THEN 1 ELSE 0 END,
  CASE WHEN w < $weeks - 1 THEN date('2007-01-07', '+' || (7 * w + 9) || ' days') END
FROM r;

INSERT INTO [Timesheet Details] (DetailID, TimesheetID, PageID, ProfileID, Client, Engagement,
  WorkCode, Bill, SunHours, MonHours, TueHours, WedHours, ThuHours, FriHours, SatHours, Rate, Charge)
SELECT 2 * t.TimesheetID - 2 + j, t.TimesheetID, t.TimesheetID, (t.TimesheetID + j) % 20 + 1,
  'Client ' || ((t.TimesheetID + j) % 20 + 1), 'Engagement ' || ((t.TimesheetID + j) % 20 + 1),
  'WC' || j, 1, 0, 40000, 40000, 40000, 40000, 40000, 0, 1000000, 'Hourly'
FROM Timesheets t CROSS JOIN (SELECT 1 AS j UNION ALL SELECT 2);

INSERT INTO [Expense Reports] (ExpenseReportID, EmployeeID, ExpenseRptName, DateSubmitted,
  AdvancePlane, AdvanceHotel, AdvanceOther, BusinessPurpose, GasPrice, City,
  Account1Total, Account2Total, Account5Total, Approved, DateApproved, Interfaced, DateInterfaced)
SELECT TimesheetID, EmployeeID, 'Trip ' || TimesheetID, DateSubmitted, 0, 0, 0,
  'Client visit', 12500, 'Springfield', 2500000, 150000, 900000,
  Approved, DateApproved, Interfaced, DateInterfaced
FROM Timesheets ORDER BY TimesheetID;

INSERT INTO [Expense Details] (DetailID, ExpenseReportID, ExpenseCategoryID, ExpenseDate,
  ExpenseItemAmount, ExpenseItemDestination)
SELECT 3 * r.ExpenseReportID - 3 + c.j, r.ExpenseReportID, c.category,
  date(r.DateSubmitted, '+' || c.category || ' days'), c.amount,
  CASE WHEN c.category = 1 THEN 'Springfield' ELSE '' END
FROM [Expense Reports] r CROSS JOIN
  (SELECT 1 AS j, 1 AS category, 2500000 AS amount UNION ALL SELECT 2, 2, 150000
   UNION ALL SELECT 3, 5, 900000) c;

INSERT INTO Justifications (JustificationID, ExpenseReportID, JustificationDate, Justification,
  JustificationAmount)
SELECT ExpenseReportID, ExpenseReportID, date(DateSubmitted, '+1 days'), 'Flight to the client',
  2500000
FROM [Expense Reports] ORDER BY ExpenseReportID;
COMMIT;
PRAGMA journal_mode = WAL;
SQL
