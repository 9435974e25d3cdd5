// Field checks, dates and totals of the timesheet form, shared by both layouts.

