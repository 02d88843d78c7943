// Quotation sheet.
